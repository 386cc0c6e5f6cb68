// The refinement tab's local clean-up card: the switches of the rules that
// run before every refiner, and the filler words to remove.

import { Fragment } from "preact";
import { DEFAULT_FILLER_WORDS } from "../../logic/constants";
import type { Settings } from "../../types";
import { CardHead, Field, Toggle } from "../common";

const CLEANUP_SWITCHES: readonly {
  key: "cleanupEnabled" | "removeFillers" | "removeRepetitions" | "spokenPunctuation";
  label: string;
  hint: string;
}[] = [
  { key: "cleanupEnabled", label: "启用本地预清理", hint: "关闭后直接使用原始转码文字。" },
  { key: "removeFillers", label: "移除常见口头词", hint: "只处理边界明确的“嗯、那个、um”等。" },
  { key: "removeRepetitions", label: "合并紧邻重复", hint: "只移除紧挨着的重复词，不猜测改口。" },
  { key: "spokenPunctuation", label: "识别口述标点", hint: "支持逗号、句号、问号、换行等明确说法。" },
];

export function CleanupCard(props: {
  pending: Settings;
  edit: (change: Partial<Settings>) => void;
  /** The filler words as the user types them, one a line or separated by commas. */
  fillerText: string;
  onFillerText: (text: string) => void;
}) {
  const { pending, edit } = props;
  return (
    <section class="card cleanup">
      <CardHead
        title="本地预清理"
        badge="所有引擎之前"
        text="先对转码文字做谨慎的词典替换、口头词、紧邻重复和口述标点处理，再送入所选整理引擎。"
      />
      <div class="toggles">
        {CLEANUP_SWITCHES.map((item) => (
          <Fragment key={item.key}>
            <Toggle
              role="switch"
              label={item.label}
              hint={item.hint}
              checked={pending[item.key]}
              onChange={(on) => edit({ [item.key]: on })}
            />
            {item.key === "removeFillers" && pending.removeFillers && (
              <Field
                label="要移除的口头词"
                hint="每行一个，也可以用逗号分隔；只在词语边界完整匹配时删除。"
                class="field--area"
              >
                {({ id, describedBy }) => (
                  <textarea
                    id={id}
                    class="field__control"
                    rows={5}
                    maxLength={1200}
                    placeholder={DEFAULT_FILLER_WORDS.join("\n")}
                    aria-describedby={describedBy}
                    value={props.fillerText}
                    onInput={(event) => props.onFillerText(event.currentTarget.value)}
                  />
                )}
              </Field>
            )}
          </Fragment>
        ))}
      </div>
    </section>
  );
}
