// The model and thinking effort chosen through the composer's own picker:
// it is opened by a pointer press, switched to its advanced view, and each
// row is set to one of its accepted labels (the first is the label itself,
// the others names the page may show instead) and read back. The value is
// {ok: true, model, reasoningEffort}; a failure throws, and the picker is
// closed again on every path once it may have been opened.
(async () => {
    const modelLabels = __MODEL_LABELS__;
    const effortLabels = __EFFORT_LABELS__;
    const stepWaitMs = __PROFILE_WAIT_MS__;

    const triggerSelector = 'button[aria-haspopup="menu"]:has([data-animated-slider-trigger])';
    const pickerSelector = '[data-testid="composer-intelligence-picker-content"]';
    const advancedSelector = '[data-testid="composer-model-picker-slider-advanced-view"]';
    const optionSelector = '[role="menuitemradio"], [role="menuitem"][aria-checked]';
    const modelSections = ["模型", "Model"];
    const effortSections = ["思考强度", "Thinking effort"];
    const advancedToggleLabels = ["显示高级选项", "Show advanced options"];

    const pause = () => new Promise((resolve) => setTimeout(resolve, 30));
    const visible = (element) => {
        if (!element) {
            return false;
        }
        const box = element.getBoundingClientRect();
        const style = getComputedStyle(element);
        return box.width > 0 && box.height > 0 && style.display !== "none" && style.visibility !== "hidden";
    };
    const waitFor = async (find, label, timeout = stepWaitMs) => {
        const end = performance.now() + timeout;
        for (;;) {
            const found = find();
            if (found) {
                return found;
            }
            if (performance.now() >= end) {
                throw new Error(label);
            }
            await pause();
        }
    };
    const settle = async (test, timeout = 500) => {
        const end = performance.now() + timeout;
        while (!test() && performance.now() < end) {
            await pause();
        }
        return test();
    };
    const press = (element) =>
        element.dispatchEvent(
            new PointerEvent("pointerdown", {
                bubbles: true,
                cancelable: true,
                composed: true,
                button: 0,
                buttons: 1,
                pointerId: 1,
                pointerType: "mouse",
                isPrimary: true,
            }),
        );
    const picker = () => document.querySelector(pickerSelector);
    const visibleMenus = () => Array.from(document.querySelectorAll('[role="menu"]')).filter(visible);

    const trigger = await waitFor(() => document.querySelector(triggerSelector), "missing composer profile trigger");
    // The page may render the trigger anew; the one found first stands in.
    const currentTrigger = () => document.querySelector(triggerSelector) || trigger;

    // The menu's own dismiss handler, found on the page framework's fiber
    // chain of the element: the least surprising way to close it.
    const dismissThroughHandler = (menu) => {
        const key = Object.keys(menu).find((name) => name.startsWith("__reactFiber"));
        for (let fiber = key ? menu[key] : null; fiber; fiber = fiber.return) {
            const props = fiber.memoizedProps;
            if (props && typeof props.onDismiss === "function") {
                props.onDismiss();
                return true;
            }
        }
        return false;
    };

    const closePicker = async () => {
        if (!picker()) {
            return;
        }
        for (let attempt = 0; attempt < 4 && picker(); attempt += 1) {
            const menus = visibleMenus();
            if (menus.length > 0 && dismissThroughHandler(menus[menus.length - 1])) {
                await settle(() => !picker() || visibleMenus().length < menus.length, 900);
                continue;
            }
            const target = document.activeElement || document;
            for (const type of ["keydown", "keyup"]) {
                target.dispatchEvent(
                    new KeyboardEvent(type, {
                        key: "Escape",
                        code: "Escape",
                        keyCode: 27,
                        which: 27,
                        bubbles: true,
                        cancelable: true,
                        composed: true,
                    }),
                );
            }
            await settle(() => !picker(), 350);
        }
        if (picker()) {
            currentTrigger().click();
            await settle(() => !picker(), 500);
        }
        if (picker()) {
            const main = document.querySelector("main") || document.body;
            press(main);
            main.click();
            await settle(() => !picker(), 500);
        }
        if (picker()) {
            throw new Error("could not close composer profile picker");
        }
    };

    const activeAdvancedView = () => {
        const view = document.querySelector(advancedSelector);
        return view && view.getAttribute("data-active") === "true" ? view : null;
    };
    const openAdvanced = async () => {
        if (!picker()) {
            press(currentTrigger());
            await waitFor(picker, "could not open composer profile picker");
        }
        if (!activeAdvancedView()) {
            const toggle = await waitFor(
                () =>
                    Array.from(document.querySelectorAll('[role="menuitem"]')).find(
                        (item) => visible(item) && advancedToggleLabels.includes(item.getAttribute("aria-label")),
                    ),
                "missing advanced profile toggle",
            );
            toggle.click();
            await waitFor(activeAdvancedView, "could not open advanced profile view");
        }
        return activeAdvancedView();
    };

    const rowLines = (row) => (row.innerText || "").trim().split("\n");
    const rowValue = (row) => rowLines(row).slice(1).join("\n").trim();
    const findRow = (sections) => {
        const view = document.querySelector(advancedSelector);
        if (!view) {
            return null;
        }
        return Array.from(view.querySelectorAll('[role="menuitem"]')).find((item) =>
            sections.includes(rowLines(item)[0].trim()),
        );
    };
    const options = (labels) =>
        Array.from(document.querySelectorAll(optionSelector)).filter(
            (item) => visible(item) && labels.includes((item.innerText || "").trim()),
        );

    const choose = async (sections, labels) => {
        await closePicker();
        await openAdvanced();
        const row = await waitFor(() => findRow(sections), "missing profile section");
        if (labels.includes(rowValue(row))) {
            await closePicker();
            return;
        }
        row.click();
        const option = await waitFor(() => options(labels)[0], "missing requested profile option");
        option.click();
        await waitFor(
            () => !picker() || options(labels).some((item) => item.getAttribute("aria-checked") === "true"),
            "profile option was not applied",
        );
        await closePicker();
    };

    try {
        await choose(modelSections, modelLabels);
        await choose(effortSections, effortLabels);
        await openAdvanced();
        const read = (sections) => {
            const row = findRow(sections);
            return row ? rowValue(row) : "";
        };
        const model = read(modelSections);
        const effort = read(effortSections);
        if (!modelLabels.includes(model) || !effortLabels.includes(effort)) {
            throw new Error("profile verification failed: " + model + " / " + effort);
        }
        return { ok: true, model, reasoningEffort: effort };
    } finally {
        if (picker()) {
            try {
                await closePicker();
            } catch (_) {
                // The script's own outcome matters more than a picker left open.
            }
        }
    }
})()
