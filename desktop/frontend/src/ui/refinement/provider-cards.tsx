// The refinement tab's row of refiners, one card each to choose from.

import type { TextRefinerProvider } from "../../types";
import { Badge, Choice, Glyph } from "../common";

export const PROVIDERS: readonly { key: TextRefinerProvider; glyph: string; title: string; badge: string; line: string }[] = [
  { key: "chatGptWeb", glyph: "◒", title: "ChatGPT 订阅对话", badge: "速度优先", line: "使用现有订阅，专用浏览器常驻后台。" },
  { key: "codexAppServer", glyph: "✦", title: "Codex app-server", badge: "稳定", line: "模型和推理强度可控，失败自动回退。" },
  { key: "localRules", glyph: "⌁", title: "仅本地规则", badge: "完全本地", line: "文字不离开本机，不做语义改写。" },
];

export function ProviderCards(props: { provider: TextRefinerProvider; onSelect: (provider: TextRefinerProvider) => void }) {
  const { provider } = props;
  return (
    <div class="providers" role="radiogroup" aria-label="整理引擎">
      {PROVIDERS.map((option) => (
        <Choice
          key={option.key}
          name="refiner-provider"
          class="provider card"
          checked={provider === option.key}
          onSelect={() => props.onSelect(option.key)}
        >
          <span class="provider__top">
            <Glyph class="provider__glyph">{option.glyph}</Glyph>
            <Badge>{option.badge}</Badge>
            <span class="provider__check" aria-hidden="true">
              {provider === option.key ? "✓" : ""}
            </span>
          </span>
          <span class="provider__title">{option.title}</span>
          <span class="provider__line">{option.line}</span>
        </Choice>
      ))}
    </div>
  );
}
