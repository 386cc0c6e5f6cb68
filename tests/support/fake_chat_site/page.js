// The stand-in chat page: it carries every hook the bridge's page scripts
// look for, and behaves as the scenario in window.__FAKE_CHAT__ says (see
// README.md). What the page saw and did is kept in window.__fakeChat.events
// for the tests to read.
(() => {
    const scenario = window.__FAKE_CHAT__;
    const pickerSettings = scenario.picker;
    const profile = Object.assign({}, scenario.profile);
    const site = { scenario, profile, events: [] };
    window.__fakeChat = site;
    const log = (kind, detail) => site.events.push(Object.assign({ kind }, detail || {}));
    const main = document.getElementById("main");

    const element = (tag, attributes, ...children) => {
        const node = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes || {})) {
            if (value !== null && value !== undefined) {
                node.setAttribute(name, value);
            }
        }
        node.append(...children);
        return node;
    };

    // The page framework's internal links, as far as the bridge walks them:
    // the menu's element, then up the chain to the props with onDismiss.
    const attachDismissHandler = (node, onDismiss) => {
        if (pickerSettings.dismiss !== "handler") {
            return;
        }
        node["__reactFiber$fake"] = {
            memoizedProps: { role: "menu" },
            return: { memoizedProps: { className: "wrapper" }, return: { memoizedProps: { onDismiss }, return: null } },
        };
    };

    const showRateLimitDialog = () => {
        const dialog = element(
            "div",
            { role: "dialog", "data-state": "open", id: "rate-limit" },
            element("p", {}, "请求过于频繁。请稍等几分钟后再试。"),
        );
        if (scenario.rateLimitButton) {
            const button = element("button", { type: "button" }, "明白了");
            button.addEventListener("click", () => {
                log("rateLimitAcknowledged");
                dialog.remove();
            });
            dialog.append(button);
        }
        document.body.append(dialog);
    };

    // --- Pages without a composer ---------------------------------------

    if (scenario.page === "loggedOut") {
        main.append(
            element("h1", {}, "欢迎使用 ChatGPT"),
            element("div", { class: "login-controls" }, element("button", {}, "登录"), element("button", {}, "注册")),
        );
        return;
    }
    if (scenario.page === "loginPage") {
        main.append(element("h1", {}, "Welcome back"), element("input", { type: "email" }), element("button", {}, "Continue"));
        return;
    }
    if (scenario.page === "challenge") {
        main.append(
            element("h1", {}, "Verify you are human by completing the action below."),
            element("div", { class: "cf-turnstile" }),
        );
        return;
    }
    if (scenario.page === "waiting") {
        main.append(element("p", {}, "Loading…"));
        return;
    }

    // --- The chat --------------------------------------------------------

    let sequence = 0;
    const nextId = (prefix) => `${prefix}-${Date.now()}-${++sequence}`;
    const message = (role, text, id) =>
        element("div", { "data-message-author-role": role, "data-message-id": id || nextId(role) }, text);

    const thread = element("div", { id: "thread" });
    for (let index = 1; index <= scenario.userMessages; index += 1) {
        thread.append(message("user", `之前的消息 ${index}`), message("assistant", `之前的回答 ${index}`));
    }

    const rich = scenario.composer === "rich";
    const composer = rich
        ? element("div", { id: "prompt-textarea", contenteditable: "true", "data-lexical-editor": "true" })
        : element("textarea", { id: "prompt-textarea" });
    const sendButton = element("button", { type: "button", id: "composer-submit-button", "data-testid": "send-button" }, "发送");
    sendButton.disabled = true;
    const stopButton = element("button", { type: "button", "data-testid": "stop-button", class: "hidden" }, "停止");
    const form = element("div", { id: "composer-form" }, composer, sendButton, stopButton);

    // The rich editor's text as its paragraphs hold it: one line per block
    // (a line of only a no-break space is an empty line), text outside the
    // blocks up to a line break as a line of its own.
    const richText = () => {
        const lines = [];
        let inline = null;
        for (const node of composer.childNodes) {
            if (node.nodeName === "DIV" || node.nodeName === "P") {
                if (inline !== null) {
                    lines.push(inline);
                    inline = null;
                }
                lines.push(node.textContent === "\u00a0" ? "" : node.textContent);
            } else if (node.nodeName === "BR") {
                lines.push(inline === null ? "" : inline);
                inline = null;
            } else {
                inline = (inline === null ? "" : inline) + node.textContent;
            }
        }
        if (inline !== null) {
            lines.push(inline);
        }
        return lines.join("\n");
    };
    const composerText = () => (rich ? richText() : composer.value);
    const clearComposer = () => {
        if (rich) {
            composer.replaceChildren();
        } else {
            composer.value = "";
        }
    };
    composer.addEventListener("input", () => {
        sendButton.disabled = scenario.turn === "sendDisabled" || composerText().trim() === "";
    });

    const conversationPath = () => {
        const project = location.pathname.match(/^\/g\/[^/]+/);
        return `${project ? project[0] : ""}/c/${nextId("conversation")}`;
    };

    const play = (plan, placeholder) => {
        const insert = (node) => thread.insertBefore(node, placeholder);
        if (plan.kind === "transient") {
            insert(message("assistant", plan.text));
            return;
        }
        if (plan.kind === "unusual") {
            main.append(element("div", { role: "alert" }, plan.text));
            return;
        }
        if (plan.kind === "neverStable") {
            const answer = message("assistant", plan.text);
            insert(answer);
            const started = Date.now();
            // Read as time goes on, so that the page's timers held back on a
            // loaded machine never make the answer look settled.
            Object.defineProperty(answer, "innerText", {
                get: () => answer.textContent + "…".repeat(Math.floor((Date.now() - started) / 20)),
            });
            const grow = setInterval(() => {
                answer.textContent += "…";
                if (Date.now() - started > 120000) {
                    clearInterval(grow);
                }
            }, 150);
            return;
        }
        setTimeout(() => {
            stopButton.classList.remove("hidden");
            const answer = message("assistant", "");
            insert(answer);
            const text = plan.text;
            const size = Math.ceil(text.length / plan.chunks);
            let shown = 0;
            const step = () => {
                shown = Math.min(text.length, shown + size);
                answer.textContent = text.slice(0, shown);
                if (shown < text.length) {
                    setTimeout(step, plan.chunkMs);
                    return;
                }
                setTimeout(() => stopButton.classList.add("hidden"), plan.stopButtonMs);
            };
            step();
        }, plan.delayMs);
    };

    sendButton.addEventListener("click", () => {
        if (sendButton.disabled) {
            return;
        }
        const prompt = composerText();
        clearComposer();
        sendButton.disabled = true;
        log("send", { prompt });
        if (scenario.turn === "noConfirmation") {
            return;
        }
        if (scenario.rateLimitOnSend) {
            showRateLimitDialog();
        }
        thread.append(message("user", prompt));
        // ChatGPT keeps an empty assistant node after the newest message.
        const placeholder = message("assistant", "", nextId("request-placeholder"));
        thread.append(placeholder);
        if (!/\/c\//.test(location.pathname)) {
            history.pushState({}, "", conversationPath());
        }
        fetch("/api/prompt", { method: "POST", body: JSON.stringify({ prompt, turn: scenario.turn }) })
            .then((response) => response.json())
            .then((plan) => play(plan, placeholder));
    });

    // --- The composer's model picker --------------------------------------

    const english = pickerSettings.english;
    const sections = [
        { key: "model", title: english ? "Model" : "模型", options: pickerSettings.models },
        { key: "effort", title: english ? "Thinking effort" : "思考强度", options: pickerSettings.efforts },
    ];
    const picker = { content: null, submenu: null, advanced: null };

    const closeSubmenu = (via) => {
        if (picker.submenu) {
            picker.submenu.remove();
            picker.submenu = null;
            log("submenuClosed", { via });
        }
    };
    const closePicker = (via) => {
        if (!picker.content) {
            return;
        }
        closeSubmenu(via);
        picker.content.remove();
        picker.content = null;
        log("pickerClosed", { via });
    };

    const rowValue = (section) => element("div", { class: "value" }, profile[section.key]);
    // Synchronous, so the server holds the choice once the click is
    // handled: a test reading the stored profile after the picker closed
    // never overtakes the request on a busy machine.
    const storeProfile = (change) => {
        const request = new XMLHttpRequest();
        request.open("POST", "/api/profile", false);
        request.send(JSON.stringify(change));
    };
    const openSubmenu = (section, row) => {
        closeSubmenu("another row");
        const submenu = element("div", { role: "menu", class: "submenu" });
        for (const label of section.options) {
            const option = element("div", { role: "menuitemradio", "aria-checked": String(label === profile[section.key]) }, label);
            option.addEventListener("click", () => {
                log("optionClick", { section: section.key, label });
                if (pickerSettings.sticky) {
                    return;
                }
                profile[section.key] = label;
                storeProfile({ [section.key]: label });
                row.replaceChild(rowValue(section), row.querySelector(".value"));
                if (section.key === "model") {
                    trigger.firstChild.textContent = label;
                }
                // Like the real menu: the radio list stays open with the
                // choice checked until it is dismissed.
                for (const other of submenu.querySelectorAll('[role="menuitemradio"]')) {
                    other.setAttribute("aria-checked", String(other === option));
                }
            });
            submenu.append(option);
        }
        attachDismissHandler(submenu, () => closeSubmenu("handler"));
        document.body.append(submenu);
        picker.submenu = submenu;
    };

    const openPicker = () => {
        const content = element("div", { role: "menu", "data-testid": "composer-intelligence-picker-content" });
        for (const label of pickerSettings.models) {
            content.append(element("div", { role: "menuitem" }, label));
        }
        const toggleLabel = english ? "Show advanced options" : "显示高级选项";
        const toggle = element("div", { role: "menuitem", "aria-label": toggleLabel }, english ? "Advanced" : "高级");
        const advanced = element("div", { "data-testid": "composer-model-picker-slider-advanced-view", "data-active": "false" });
        toggle.addEventListener("click", () => {
            log("advancedOpened");
            advanced.setAttribute("data-active", "true");
        });
        for (const section of sections) {
            const row = element("div", { role: "menuitem" }, element("div", { class: "title" }, section.title), rowValue(section));
            row.addEventListener("click", () => {
                log("rowClick", { section: section.key });
                openSubmenu(section, row);
            });
            advanced.append(row);
        }
        content.append(toggle, advanced);
        attachDismissHandler(content, () => closePicker("handler"));
        document.body.append(content);
        picker.content = content;
        log("pickerOpened");
    };

    const trigger = element(
        "button",
        { type: "button", id: "profile-trigger", "aria-haspopup": "menu" },
        element("span", { "data-animated-slider-trigger": "" }, profile.model),
    );
    // Like the real picker: a pointer press toggles it, a click alone does
    // nothing.
    trigger.addEventListener("pointerdown", () => {
        if (picker.content) {
            closePicker("trigger");
        } else {
            openPicker();
        }
    });
    document.addEventListener("keydown", (event) => {
        if (event.key === "Escape" && pickerSettings.dismiss !== "none") {
            if (picker.submenu) {
                closeSubmenu("escape");
            } else {
                closePicker("escape");
            }
        }
    });
    document.addEventListener("pointerdown", (event) => {
        const inside = [picker.content, picker.submenu, trigger].some((node) => node && node.contains(event.target));
        if (!inside && pickerSettings.dismiss !== "none") {
            closePicker("outside");
        }
    });

    // --- Putting it together ----------------------------------------------

    main.append(thread);
    if (pickerSettings.trigger) {
        main.append(trigger);
    }
    const showComposer = () => main.append(form);
    if (scenario.composerDelayMs > 0) {
        setTimeout(showComposer, scenario.composerDelayMs);
    } else {
        showComposer();
    }
    if (scenario.rateLimitDialog) {
        showRateLimitDialog();
    }
})();
