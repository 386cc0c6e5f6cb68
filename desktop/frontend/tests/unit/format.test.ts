import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  formatBytes,
  formatRate,
  formatSeconds,
  formatTimestamp,
  isErrorNotice,
  parseFillerWords,
  percentOf,
  progressHeadline,
  trimText,
} from "../../src/logic/format";
import { EMPTY_PROGRESS } from "../../src/logic/constants";
import type { RefinementProgress } from "../../src/types";

describe("number formatting", () => {
  test("formatSeconds", () => {
    const cases: [number | null | undefined, string][] = [
      [null, "—"],
      [undefined, "—"],
      [Number.NaN, "—"],
      [1.5, "1.50 秒"],
      [0, "0.00 秒"],
      [12.345, "12.35 秒"],
    ];
    for (const [input, expected] of cases) assert.equal(formatSeconds(input), expected, String(input));
  });

  test("formatBytes", () => {
    const cases: [number, string][] = [
      [3_000_000_000, "3.00 GB"],
      [1_000_000_000, "1.00 GB"],
      [999_999_999, "1000 MB"],
      [200_000, "1 MB"],
      [2_505_000_000, "2.50 GB"],
      [42_400_000, "42 MB"],
      [0, "0 MB"],
      [-5, "0 MB"],
      [Number.NaN, "0 MB"],
      [Number.POSITIVE_INFINITY, "0 MB"],
    ];
    for (const [input, expected] of cases) assert.equal(formatBytes(input), expected, String(input));
  });

  test("formatRate shows nothing without a positive rate", () => {
    assert.equal(formatRate(18_400_000), "18 MB/秒");
    for (const none of [null, undefined, 0, -1, Number.NaN]) assert.equal(formatRate(none), "", String(none));
  });

  test("percentOf clamps and treats an unknown total as 0", () => {
    assert.equal(percentOf(50, 200), 25);
    assert.equal(percentOf(300, 200), 100);
    assert.equal(percentOf(-1, 200), 0);
    assert.equal(percentOf(50, 0), 0);
  });

  test("formatTimestamp uses the 24-hour zh-CN form, and 刚刚 without a time", () => {
    assert.equal(formatTimestamp(null), "刚刚");
    assert.equal(formatTimestamp(undefined), "刚刚");
    const text = formatTimestamp(new Date(2025, 1, 28, 21, 5, 9).getTime());
    assert.match(text, /^2025\/02\/28 21:05:09$/);
  });

  test("formatTimestamp writes what Intl's zh-CN 24-hour form writes", () => {
    const intl = new Intl.DateTimeFormat("zh-CN", {
      year: "numeric",
      month: "2-digit",
      day: "2-digit",
      hour: "2-digit",
      minute: "2-digit",
      second: "2-digit",
      hourCycle: "h23",
    });
    const times = [
      0,
      1_700_000_000_000,
      1_700_000_000_999,
      new Date(2024, 1, 29, 0, 0, 0).getTime(),
      new Date(2024, 11, 31, 23, 59, 59).getTime(),
      new Date(1600, 0, 1, 9, 8, 7).getTime(),
      new Date(1599, 11, 31, 12, 0, 0).getTime(),
      new Date(999, 5, 15, 1, 2, 3).getTime(),
      new Date(9999, 11, 31, 23, 59, 59).getTime(),
      new Date(10000, 0, 1, 0, 0, 0).getTime(),
      -1,
      8.64e15,
    ];
    for (const time of times) assert.equal(formatTimestamp(time), intl.format(new Date(time)), String(time));
    for (let day = 0; day < 400; day += 1) {
      const time = 1_735_689_600_000 + day * 86_400_000 + day * 3_601_001;
      assert.equal(formatTimestamp(time), intl.format(new Date(time)), String(time));
    }
    assert.throws(() => formatTimestamp(1e20), RangeError);
  });
});

describe("texts", () => {
  test("trimText trims the Unicode White_Space set, no more", () => {
    assert.equal(trimText("\u3000\u00a0 嗯 \u2029"), "嗯");
    assert.equal(trimText("\u0085um\u0085"), "um");
    assert.equal(trimText("\ufeffum"), "\ufeffum");
    assert.equal(trimText(null), "");
  });

  test("parseFillerWords", () => {
    assert.deepEqual(parseFillerWords("嗯\n嗯,um，UM"), ["嗯", "um"]);
    assert.deepEqual(parseFillerWords("  那个 \r\n\n,就是,, "), ["那个", "就是"]);
    assert.deepEqual(parseFillerWords(""), []);
    const long = "字".repeat(50);
    assert.deepEqual(parseFillerWords(`${long}\n${"字".repeat(40)}x`), ["字".repeat(40)]);
    // Characters, not UTF-16 units: an emoji counts once.
    assert.equal(Array.from(parseFillerWords("😀".repeat(45))[0] ?? "").length, 40);
    const many = Array.from({ length: 70 }, (_, index) => `w${index}`).join("\n");
    const kept = parseFillerWords(many);
    assert.equal(kept.length, 60);
    assert.equal(kept[59], "w59");
  });

  test("isErrorNotice", () => {
    const cases: [string, boolean][] = [
      ["操作失败：超时", true],
      ["无法读取模型状态：x", true],
      ["请填写说法和替换文字。", true],
      ["本地数据提示：损坏", true],
      ["个人词典已添加。", false],
      ["正在取消本次听写…", false],
      ["下载未开始：磁盘已满", false],
    ];
    for (const [text, expected] of cases) assert.equal(isErrorNotice(text), expected, text);
  });

  test("progressHeadline walks the stages", () => {
    const progress = (change: Partial<RefinementProgress>): RefinementProgress => ({ ...EMPTY_PROGRESS, ...change });
    const cases: [RefinementProgress | null, string][] = [
      [null, "正在发送文字…"],
      [progress({}), "正在发送文字…"],
      [progress({ retryCount: 1 }), "正在自动重试…"],
      [progress({ messageSentSeconds: 0.2 }), "正在等待首字…"],
      [progress({ messageSentSeconds: 0.2, firstTextSeconds: 1 }), "正在接收回复…"],
      [progress({ messageSentSeconds: 0.2, firstTextSeconds: 1, generationFinishedSeconds: 2 }), "正在读取结果…"],
      [
        progress({ messageSentSeconds: 0.2, firstTextSeconds: 1, generationFinishedSeconds: 2, zorvaneCompletedSeconds: 2.1 }),
        "整理测试已完成",
      ],
      [progress({ messageSentSeconds: 0.2, error: "超时", failedSeconds: 3 }), "整理失败"],
    ];
    for (const [input, expected] of cases) assert.equal(progressHeadline(input), expected, JSON.stringify(input));
  });
});
