// One turn in the chat page: the prompt typed into the composer and sent,
// then the answer read once it has stopped changing. Its value is
// {ok: true, sent, text} or {ok: false, sent, error}; `sent` tells whether
// the prompt reached the conversation as a new user message. Progress goes
// to the page binding __zorvaneReportProgress when the bridge added it.
//
// Every wait is bounded by the page time-out the bridge gives, which ends
// shortly before the bridge's own deadline, so a late answer comes back as
// a failure the bridge can read rather than as a broken evaluation.
(async () => {
    const timeoutMs = __TIMEOUT_MS__;
    const prompt = __PROMPT__;
    const waits = __TURN_WAITS__;
    const composerSelector = __COMPOSER_SELECTOR__;
    const phrases = __FAILURE_PHRASES__;
    const dismissRateDialog = __RATE_DIALOG__;

    const deadline = performance.now() + timeoutMs;
    const pollMs = 80;
    const userSelector = '[data-message-author-role="user"]';
    const assistantSelector = '[data-message-author-role="assistant"]';
    const noticeSelector = '[role="alert"], [aria-live="assertive"], [data-testid*="error"]';
    const sendSelector = '#composer-submit-button, [data-testid="send-button"]';

    const reportProgress = (stage) => {
        try {
            if (typeof globalThis.__zorvaneReportProgress === "function") {
                globalThis.__zorvaneReportProgress(stage);
            }
        } catch (_) {
            // Progress is a courtesy; the turn goes on without it.
        }
    };

    // The same rules as the bridge's own recognisers, from the same phrases.
    const normalised = (text) => String(text || "").trim().toLowerCase();
    const isUnusualActivity = (text) => {
        const lowered = normalised(text);
        return (
            phrases.unusual.some((phrase) => lowered.includes(phrase)) ||
            (phrases.unusualAll.every((phrase) => lowered.includes(phrase)) &&
                phrases.unusualAny.some((phrase) => lowered.includes(phrase)))
        );
    };
    const isTransient = (text) => {
        const lowered = normalised(text);
        return (
            phrases.transientStarts.some((phrase) => lowered.startsWith(phrase)) ||
            (lowered.includes(phrases.helpHost) && phrases.helpAny.some((phrase) => lowered.includes(phrase)))
        );
    };
    const isGenerationFailure = (text) => isTransient(text) || isUnusualActivity(text);

    const visible = __VISIBLE__;
    const textOf = (element) => (element.innerText || "").trim();
    const lastOf = (list) => (list.length > 0 ? list[list.length - 1] : null);
    const idOf = (element) => (element ? element.getAttribute("data-message-id") || "" : "");

    // Settles with the first truthy value of read(), checked at once, on
    // every change of the document and every poll; rejects with read()'s
    // exception, or with `label` when `maximum` (or the page time-out) has
    // passed.
    const waitFor = (read, label, maximum = Infinity) =>
        new Promise((resolve, reject) => {
            let settled = false;
            let observer = null;
            let interval = 0;
            let timer = 0;
            const finish = (settle, value) => {
                if (settled) {
                    return;
                }
                settled = true;
                if (observer) {
                    observer.disconnect();
                }
                clearInterval(interval);
                clearTimeout(timer);
                settle(value);
            };
            const check = () => {
                if (settled) {
                    return;
                }
                let value;
                try {
                    value = read();
                } catch (error) {
                    finish(reject, error);
                    return;
                }
                if (value) {
                    finish(resolve, value);
                }
            };
            const wait = Math.max(1, Math.min(maximum, deadline - performance.now()));
            timer = setTimeout(() => finish(reject, new Error(label)), wait);
            observer = new MutationObserver(check);
            observer.observe(document.documentElement || document, {
                subtree: true,
                childList: true,
                characterData: true,
                attributes: true,
                attributeFilter: ["disabled", "aria-disabled", "data-testid"],
            });
            interval = setInterval(check, pollMs);
            check();
        });

    const userMessages = () => Array.from(document.querySelectorAll(userSelector));
    // ChatGPT keeps an empty placeholder assistant node after the real
    // response; it never counts as the answer.
    const assistantMessages = () =>
        Array.from(document.querySelectorAll(assistantSelector)).filter(
            (element) => !idOf(element).startsWith("request-placeholder-"),
        );
    const isNewMessage = (last, previous, previousId, count, previousCount) => {
        if (!last) {
            return false;
        }
        const id = idOf(last);
        if (id && previousId) {
            return id !== previousId;
        }
        return count > previousCount && last !== previous;
    };
    const failureNotices = () =>
        Array.from(document.querySelectorAll(noticeSelector)).filter((element) => !element.closest(userSelector));

    const usersBefore = userMessages();
    const assistantsBefore = assistantMessages();
    const previousUser = lastOf(usersBefore);
    const previousUserId = idOf(previousUser);
    const previousAssistant = lastOf(assistantsBefore);
    const previousAssistantId = idOf(previousAssistant);
    const noticesBefore = new Map(failureNotices().map((element) => [element, textOf(element)]));

    const newUserMessage = () => {
        const users = userMessages();
        const last = lastOf(users);
        return isNewMessage(last, previousUser, previousUserId, users.length, usersBefore.length) ? last : null;
    };
    const newUnusualNotice = () =>
        failureNotices().find((element) => {
            if (!visible(element)) {
                return false;
            }
            const text = textOf(element);
            return isUnusualActivity(text) && noticesBefore.get(element) !== text;
        });

    const enterPrompt = (composer) => {
        const inputEvent = () => new InputEvent("input", { bubbles: true, inputType: "insertText", data: prompt });
        if (composer instanceof HTMLTextAreaElement) {
            // The native setter, so that a framework watching the value
            // notices the change.
            Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(composer, prompt);
            composer.dispatchEvent(inputEvent());
            return;
        }
        const selection = window.getSelection();
        const range = document.createRange();
        range.selectNodeContents(composer);
        selection.removeAllRanges();
        selection.addRange(range);
        if (!document.execCommand("insertText", false, prompt)) {
            composer.replaceChildren(
                ...prompt.split("\n").map((line) => {
                    const paragraph = document.createElement("p");
                    paragraph.textContent = line === "" ? "\u00a0" : line;
                    return paragraph;
                }),
            );
            composer.dispatchEvent(inputEvent());
        }
    };

    let sent = false;
    try {
        dismissRateDialog();
        const composer = document.querySelector(composerSelector);
        if (!composer) {
            throw new Error("没有找到 ChatGPT 输入框");
        }
        composer.focus({ preventScroll: true });
        enterPrompt(composer);

        const sendButton = await waitFor(
            () =>
                Array.from(document.querySelectorAll(sendSelector)).find(
                    (button) => !button.disabled && button.getAttribute("aria-disabled") !== "true",
                ),
            "ChatGPT 发送按钮没有就绪",
            waits.sendButtonMs,
        );
        sendButton.click();

        const confirmed = await waitFor(
            () => {
                dismissRateDialog();
                return newUserMessage();
            },
            "ChatGPT 页面没有确认消息发送",
            waits.confirmationMs,
        );
        sent = true;
        reportProgress("messageSent");

        let lastSeen = null;
        let changedAt = 0;
        let firstTextReported = false;
        const answer = await waitFor(() => {
            dismissRateDialog();
            const notice = newUnusualNotice();
            if (notice) {
                return { text: textOf(notice) };
            }
            const assistants = assistantMessages();
            const after = assistants.filter(
                (element) => confirmed.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING,
            );
            const last = lastOf(after);
            if (!isNewMessage(last, previousAssistant, previousAssistantId, assistants.length, assistantsBefore.length)) {
                return null;
            }
            const text = textOf(last);
            const busy = Array.from(document.querySelectorAll('[data-testid="stop-button"]')).some(visible);
            const failure = isGenerationFailure(text);
            if (text && !failure && !firstTextReported) {
                firstTextReported = true;
                reportProgress("firstText");
            }
            const now = performance.now();
            if (text !== lastSeen) {
                lastSeen = text;
                changedAt = now;
            }
            if (!text || busy || now - changedAt < waits.stableMs) {
                return null;
            }
            if (!failure) {
                reportProgress("generationFinished");
            }
            return { text };
        }, "等待 ChatGPT 回复超时");
        return { ok: true, sent, text: answer.text };
    } catch (error) {
        sent = sent || newUserMessage() !== null;
        const message = error !== null && error !== undefined && typeof error.message === "string" ? error.message : String(error);
        return { ok: false, sent, error: message };
    }
})()
