// What every page of the main window says while the data file is not in
// use: the program's reason, and that the file itself was left as it was.

/** The warning line for the status's persistence message, or null when there is none. */
export function dataFileWarning(persistenceMessage: string | null | undefined): string | null {
  if (!persistenceMessage) return null;
  // The damaged-file, version and symbolic-link reasons say so themselves.
  const saysSo = persistenceMessage.includes("原文件") || persistenceMessage.includes("文件未改动");
  const untouched = saysSo ? "" : " 原文件未改动。";
  return `本地数据提示：${persistenceMessage}${untouched}`;
}
