import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { EMPTY_PROGRESS } from "../../src/logic/constants";
import { progressHeading, progressSteps, progressTotal } from "../../src/logic/progress";
import type { RefinementProgress } from "../../src/types";

const progress = (change: Partial<RefinementProgress>): RefinementProgress => ({ ...EMPTY_PROGRESS, ...change });
const lines = (p: RefinementProgress) => progressSteps(p).map((step) => `${step.mark} ${step.state} ${step.line}`);

describe("refinement progress steps", () => {
  test("nothing reached: the first step is active", () => {
    assert.deepEqual(lines(progress({})), ["1 active 进行中", "2 pending 等待", "3 pending 等待", "4 pending 等待"]);
    assert.deepEqual(
      progressSteps(progress({})).map((step) => step.label),
      ["发送消息", "收到首字", "生成结束", "Zorvane 完成"],
    );
  });

  test("the first step says a message went out only once one has", () => {
    const label = (p: RefinementProgress) => progressSteps(p)[0].label;
    const cases: [string, Partial<RefinementProgress>, string][] = [
      ["waiting for the browser", {}, "发送消息"],
      ["failed before sending", { error: "受控浏览器启动超时", failedSeconds: 20.2 }, "发送消息"],
      ["failed without a time", { error: "网页没有响应" }, "发送消息"],
      ["sent", { messageSentSeconds: 1.2 }, "消息已发出"],
      ["sent, then failed", { messageSentSeconds: 1.2, error: "超时", failedSeconds: 30 }, "消息已发出"],
    ];
    for (const [name, change, expected] of cases) assert.equal(label(progress(change)), expected, name);
  });

  test("segment times, with + after the first and <0.01 below 5 ms", () => {
    const p = progress({ messageSentSeconds: 0.42, firstTextSeconds: 1.9, generationFinishedSeconds: 1.903, zorvaneCompletedSeconds: 3.41 });
    assert.deepEqual(lines(p), ["✓ done 0.42 秒", "✓ done +1.48 秒", "✓ done +<0.01 秒", "✓ done +1.51 秒"]);
  });

  test("a stamp before the previous one counts as 0", () => {
    assert.deepEqual(lines(progress({ messageSentSeconds: 2, firstTextSeconds: 1 })).slice(0, 2), ["✓ done 2.00 秒", "✓ done +<0.01 秒"]);
  });

  test("a failure marks the current step, with its time when known", () => {
    assert.deepEqual(lines(progress({ messageSentSeconds: 0.5, error: "超时", failedSeconds: 30.5 })), [
      "✓ done 0.50 秒",
      "2 error 失败 · +30.00 秒",
      "3 pending 等待",
      "4 pending 等待",
    ]);
    assert.deepEqual(lines(progress({ error: "网页没有响应" })), ["1 error 未完成", "2 pending 等待", "3 pending 等待", "4 pending 等待"]);
    assert.equal(lines(progress({ error: "x", failedSeconds: 0.001 }))[0], "1 error 失败 · <0.01 秒");
  });

  test("heading and total", () => {
    assert.equal(progressHeading(progress({})), "本次整理链路");
    assert.equal(progressHeading(progress({ retryCount: 2 })), "本次整理链路 · 已自动重试 2 次");
    assert.equal(progressTotal(progress({ messageSentSeconds: 1 })), "实时计时");
    assert.equal(progressTotal(progress({ zorvaneCompletedSeconds: 3.412, failedSeconds: 9 })), "总计 3.41 秒");
    assert.equal(progressTotal(progress({ failedSeconds: 9 })), "总计 9.00 秒");
  });
});
