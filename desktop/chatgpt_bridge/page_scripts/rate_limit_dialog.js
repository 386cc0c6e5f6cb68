// The "too many requests" dialog ChatGPT shows over its history. A function
// that clicks the dialog's acknowledge button (when it has one) and answers
// whether such a dialog was on show; the turn script calls it on every
// check, the bridge once before the composer wait.
() => {
    const visible = __VISIBLE__;
    const dialogText = /请求过于频繁|稍等几分钟|too many requests|rate limit|try again (?:in )?a few minutes/i;
    const acknowledge = /^(明白了|知道了|确定|got it|ok)$/i;

    const dialog = Array.from(document.querySelectorAll('[role="dialog"], [data-state="open"]'))
        .filter(visible)
        .find((candidate) => dialogText.test(candidate.innerText || ""));
    if (!dialog) {
        return false;
    }
    const button = Array.from(dialog.querySelectorAll("button")).find((candidate) =>
        acknowledge.test((candidate.innerText || "").trim()),
    );
    if (button) {
        button.click();
    }
    return true;
}
