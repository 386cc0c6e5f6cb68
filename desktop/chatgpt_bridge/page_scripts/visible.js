// Whether an element is on show: displayed, not hidden, not (nearly)
// transparent, and with a box of some size. A function expression; the
// rate-limit dialog script and the turn script use it.
(element) => {
    if (!element) {
        return false;
    }
    const style = getComputedStyle(element);
    const opacity = Number.parseFloat(style.opacity === "" ? "1" : style.opacity);
    const box = element.getBoundingClientRect();
    return style.display !== "none" && style.visibility !== "hidden" && opacity > 0.01 && box.width > 0 && box.height > 0;
}
