// Whether the chat page's composer can take a prompt now. The value of the
// expression is {state: "ready"}, {state: "blocked", reason} with the
// reason "challenge", "browserError" or "loggedOut", or {state: "waiting"};
// the first rule that applies wins.
(() => {
    const composerSelector = __COMPOSER_SELECTOR__;
    // The frames of the human-verification service the site sits behind.
    const challengeFrameHost = "challenges.cloudflare.com";
    const challengeText =
        /just a moment|verify you are human|checking your browser|security verification|cloudflare|请稍候|请稍等|验证.{0,8}真人|确认.{0,8}真人|安全验证/i;

    if (document.querySelector(composerSelector)) {
        return { state: "ready" };
    }

    const challengeFrame = Array.from(document.querySelectorAll("iframe")).some((frame) =>
        String(frame.src || "").includes(challengeFrameHost),
    );
    const challengeElement = document.querySelector('#challenge-running, .cf-turnstile, [name="cf-turnstile-response"]');
    const bodyText = (document.body && document.body.innerText) || "";
    // The first 1200 characters; a character may take two code units.
    const pageText = (document.title || "") + "\n" + Array.from(bodyText.slice(0, 2400)).slice(0, 1200).join("");
    if (challengeFrame || challengeElement || challengeText.test(pageText)) {
        return { state: "blocked", reason: "challenge" };
    }

    const href = String(location.href);
    if (href.startsWith("chrome-error://") || href.startsWith("about:neterror")) {
        return { state: "blocked", reason: "browserError" };
    }

    if (document.readyState === "complete") {
        const loginAddress = /\/auth\/(?:login|logout|signup)/i.test(href);
        const loginControl = Array.from(document.querySelectorAll("a, button")).some((element) =>
            /^(登录|注册|log in|sign up)$/i.test((element.textContent || "").trim()),
        );
        if (loginAddress || (loginControl && !document.querySelector("[data-message-author-role]"))) {
            return { state: "blocked", reason: "loggedOut" };
        }
    }

    return { state: "waiting" };
})()
