import assert from "node:assert/strict";
import { test } from "node:test";
import { dataFileWarning } from "../../src/logic/data-file";

test("the data-file warning says once that the file was left as it was", () => {
  const cases: [string | null, string | null][] = [
    [null, null],
    ["", null],
    ["无法读取本地数据文件 /d/zorvane-data.json：Permission denied", "本地数据提示：无法读取本地数据文件 /d/zorvane-data.json：Permission denied 原文件未改动。"],
    ["本地数据文件已损坏，未覆盖原文件 /d/zorvane-data.json：x", "本地数据提示：本地数据文件已损坏，未覆盖原文件 /d/zorvane-data.json：x"],
    [
      "无法解析本地数据文件的符号链接 /d/zorvane-data.json，文件未改动：No such file or directory",
      "本地数据提示：无法解析本地数据文件的符号链接 /d/zorvane-data.json，文件未改动：No such file or directory",
    ],
  ];
  for (const [message, expected] of cases) assert.equal(dataFileWarning(message), expected, String(message));
});
