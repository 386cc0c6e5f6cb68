#include "platform/linux/webkit_bridge_script.h"

namespace platform {

// Replies come back as a JSON text {"ok":true,"value":…} or
// {"ok":false,"error":"…"}, so a rejection is always the plain error string
// the command gave, never an Error object. Listeners are kept here and the
// shell only learns which events the page wants, so it sends nothing to a
// page that does not listen. `platform` tells the page which of the
// system's keys exist here (this one has no Globe key).
static constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zorvane;
  const label = window.__zorvane_window_label__;
  const token = window.__zorvane_bridge_token__;
  delete window.__zorvane_window_label__;
  delete window.__zorvane_bridge_token__;
  if (!channel || typeof label !== "string" || typeof token !== "string") return;
  // Taken now, before any page script could replace it and see the token.
  const post = channel.postMessage.bind(channel);

  const invoke = (command, args) => {
    let sent;
    try {
      sent = post({ command: String(command), args: args === undefined ? {} : args, token });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return Promise.resolve(sent).then(
      (text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (error) => {
        throw String(error && error.message ? error.message : error);
      });
  };

  const listeners = new Map();
  let nextId = 1;

  const deliver = (event, payload) => {
    for (const [, listener] of Array.from(listeners)) {
      if (listener.event !== event) continue;
      try {
        listener.handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };
  Object.defineProperty(window, "__zorvane_deliver__", { value: deliver });

  const listen = (event, handler) => {
    if (typeof handler !== "function") return Promise.reject("listen needs a handler function");
    const name = String(event);
    const id = nextId++;
    listeners.set(id, { event: name, handler });
    return invoke("plugin:event|listen", { event: name, id }).then(
      () => {
        let listening = true;
        return () => {
          if (!listening) return;
          listening = false;
          listeners.delete(id);
          invoke("plugin:event|unlisten", { event: name, id }).catch(() => {});
        };
      },
      (error) => {
        listeners.delete(id);
        throw error;
      });
  };

  Object.defineProperty(window, "__ZORVANE__", {
    value: Object.freeze({ invoke, listen, label, platform: "linux" }),
    enumerable: true,
  });
})();
)js";

std::string_view page_bridge_script()
{
    return kScript;
}

}
