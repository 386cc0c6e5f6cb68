/*
 * Carries calls from the page to the command code and events back to the page. The constructor
 * makes the token and installs the scripts; each message then goes through `handle_message`, which
 * creates its Reply, checks token, command name, access and arguments in that order, and either
 * answers a listen command itself or calls `m_submit`. `m_listeners` links the two directions:
 * `handle_listen` changes it and `deliver` consults it before running a script. `attach` must come
 * before the first message, since without a view the page's origin counts as remote.
 */
#include "platform/linux/webkit_page_bridge.h"

#include "core/exception_filter.h"
#include "core/json_writer.h"
#include "core/sys.h"
#include "platform/linux/asset_scheme_origin.h"
#include "platform/linux/webkit_bridge_script.h"

#include <array>
#include <cassert>
#include <fmt/core.h>

namespace platform {

namespace {

using Json = nlohmann::json;

// The result is put into scripts and envelopes as a complete literal: the format strings here add
// no quotes of their own.
std::string json_string(std::string_view text)
{
    std::string out;
    core::json::append_string(out, text);
    return out;
}

constexpr std::size_t kTokenBytes = 32;

std::string random_token()
{
    std::array<unsigned char, kTokenBytes> bytes {};
    if (!core::sys::getrandom(bytes))
        return {};
    // Two hex digits per byte, leading zero kept, so 32 bytes give 64 characters and 0x0a becomes
    // "0a".
    std::string token;
    for (auto byte : bytes)
        token += fmt::format("{:02x}", byte);
    return token;
}

// The same time whatever the first differing byte, so a page cannot learn
// the token byte by byte.
bool same_token(std::string_view given, std::string_view expected)
{
    // Without the empty check, a message lacking a token would match when no random bytes could be
    // had.
    if (expected.empty() || given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    // OR keeps any bit that ever differed, so a later equal byte cannot clear it.
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

// Written around the value rather than copying it into an envelope object.
std::string reply_envelope(ReplyOutcome const& outcome)
{
    // The value is already JSON text and goes in unquoted: 3 gives {"ok":true,"value":3}.
    if (outcome)
        return fmt::format("{{\"ok\":true,\"value\":{}}}", core::json::write_compact(*outcome));
    return fmt::format("{{\"ok\":false,\"error\":{}}}", json_string(outcome.error()));
}

// A page's pending answer. WebKit's reply object belongs to the main
// thread; when the shell has closed and an answer is dropped elsewhere, the
// reference is left behind rather than released on the wrong thread (the
// process is ending then).
struct PendingPageReply {
    // Takes its own references to the reply and the context, because the answer may come long
    // after the signal handler has returned.
    PendingPageReply(std::shared_ptr<GtkMainThread> main_thread, WebKitScriptMessageReply* reply, JSCContext* context)
        : main_thread(std::move(main_thread))
        , reply(webkit_script_message_reply_ref(reply))
        , context(retain(context))
    {
    }

    ~PendingPageReply()
    {
        if (!main_thread->is_main_thread()) {
            (void)context.release();
            return;
        }
        webkit_script_message_reply_unref(reply);
    }

    // Sends the envelope as a JavaScript string, not an object; the bridge script parses it and
    // settles the promise. Main thread only.
    void send(std::string const& envelope)
    {
        auto value = adopt(jsc_value_new_string(context.get(), envelope.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
    }

    std::shared_ptr<GtkMainThread> main_thread;
    WebKitScriptMessageReply* reply;
    GObjectPtr<JSCContext> context;
};

}

// `access` is kept by reference and must outlive the bridge.
WebKitPageBridge::WebKitPageBridge(std::string label, std::shared_ptr<GtkMainThread> main_thread, CommandAccess const& access, Submit submit)
    : m_label(std::move(label))
    , m_token(random_token())
    , m_main_thread(std::move(main_thread))
    , m_access(access)
    , m_submit(std::move(submit))
    , m_manager(adopt(webkit_user_content_manager_new()))
{
    // Checked through the member, as the parameter has been moved from.
    assert(m_main_thread->is_main_thread());
    // `configurable` lets the bridge script delete both properties; in its strict mode, deleting a
    // fixed one would throw.
    std::string const label_script = fmt::format("Object.defineProperty(window, \"{}\", {{ value: {}, configurable: true }});"
                                                 "Object.defineProperty(window, \"{}\", {{ value: {}, configurable: true }});",
        kBridgeLabelProperty, json_string(m_label), kBridgeTokenProperty, json_string(m_token));
    // The label script must be added first: the bridge script gives up without defining its API
    // when label or token is absent.
    for (auto const& source : { label_script, std::string(page_bridge_script()) }) {
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_manager.get(), script);
        webkit_user_script_unref(script);
    }
    std::string const channel(kBridgeMessageHandler);
    webkit_user_content_manager_register_script_message_handler_with_reply(m_manager.get(), channel.c_str(), nullptr);
    g_signal_connect(m_manager.get(), ("script-message-with-reply-received::" + channel).c_str(),
        G_CALLBACK(&WebKitPageBridge::on_message), this);
}

WebKitPageBridge::~WebKitPageBridge()
{
    assert(m_main_thread->is_main_thread());
    detach();
    // The web view can hold its own reference to the manager, which may then outlive the bridge,
    // so this handler has to be cut separately from those on the view.
    g_signal_handlers_disconnect_by_data(m_manager.get(), this);
}

// The view is borrowed, not referenced, so `detach` has to run before it is destroyed.
void WebKitPageBridge::attach(WebKitWebView* view)
{
    assert(m_view == nullptr);
    m_view = view;
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitPageBridge::on_load_changed), this);
}

// May be called again, or without a view: the destructor calls it regardless.
void WebKitPageBridge::detach()
{
    if (m_view != nullptr)
        g_signal_handlers_disconnect_by_data(m_view, this);
    m_view = nullptr;
    m_listeners.clear();
}

bool WebKitPageBridge::is_listening(std::string_view event) const
{
    auto it = m_listeners.find(event);
    return it != m_listeners.end() && !it->second.empty();
}

bool WebKitPageBridge::deliver(std::string_view event, std::string const& payload_json)
{
    assert(m_main_thread->is_main_thread());
    if (m_view == nullptr || !is_listening(event))
        return false;
    // `payload_json` is pasted in as source and must be valid JSON text. Event "tick" with payload
    // {"n":1} runs window.__zorvane_deliver__("tick", {"n":1});
    auto const script = fmt::format("window.{}({}, {});", kBridgeDeliverFunction, json_string(event), payload_json);
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    // True means that the script was handed to WebKit, not that a handler has run.
    return true;
}

gboolean WebKitPageBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) noexcept
{
    core::run_logged("a page message", [&] { static_cast<WebKitPageBridge*>(self)->handle_message(value, reply); });
    // TRUE tells WebKit that the message is taken and its reply may follow later.
    return TRUE;
}

void WebKitPageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept
{
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    // A new document starts without listeners; the old page's ones are gone.
    core::run_logged("a page load", [&] { static_cast<WebKitPageBridge*>(self)->m_listeners.clear(); });
}

// Ties a Reply to the page's promise. The envelope is built on whichever thread answers, and only
// the finished string and the target move to the main thread, where `send` may touch WebKit's
// objects.
Reply WebKitPageBridge::make_reply(std::string command, JSCValue* value, WebKitScriptMessageReply* reply)
{
    auto target = std::make_shared<PendingPageReply>(m_main_thread, reply, jsc_value_get_context(value));
    return Reply(std::move(command), [main_thread = m_main_thread, target = std::move(target)](ReplyOutcome outcome) mutable {
        main_thread->post([target = std::move(target), envelope = reply_envelope(outcome)] { target->send(envelope); });
    });
}

void WebKitPageBridge::handle_message(JSCValue* value, WebKitScriptMessageReply* reply)
{
    // Text that does not parse gives a discarded value instead of an exception, and a null text
    // gives JSON null. Neither is an object, so both end at the token check.
    GCharPtr text(jsc_value_to_json(value, 0));
    auto message = text ? Json::parse(text.get(), nullptr, false) : Json();
    std::string command;
    if (message.is_object()) {
        if (auto it = message.find("command"); it != message.end() && it->is_string())
            command = it->get<std::string>();
    }
    // Made before any check so that each refusal below can reject the page's promise. The command
    // is copied, as it is still needed, and may be empty here.
    Reply answer = make_reply(command, value, reply);
    // A view into `message`, so `message` must stay unchanged until the comparison is done.
    std::string_view token;
    if (message.is_object()) {
        if (auto it = message.find("token"); it != message.end() && it->is_string())
            token = it->get_ref<std::string const&>();
    }
    // Past this point `message` is known to be an object, since only an object can supply a token.
    if (!same_token(token, m_token)) {
        std::move(answer).reject("commands are accepted only from the bridge of the app's own page");
        return;
    }
    if (command.empty()) {
        std::move(answer).reject("a call must name its command");
        return;
    }

    // The origin comes from the view's current address, not from anything the message says. No
    // view or no address counts as remote.
    char const* uri = m_view != nullptr ? webkit_web_view_get_uri(m_view) : nullptr;
    auto const origin = uri != nullptr && is_app_page_uri(uri) ? ExecutionContext::Local : ExecutionContext::Remote;
    if (auto allowed = m_access.check(command, m_label, origin); !allowed) {
        std::move(answer).reject(allowed.error().text());
        return;
    }
    if (m_on_page_command)
        m_on_page_command();

    // Missing or null arguments become {}, so a command can rely on getting an object; an array
    // such as [1] is rejected.
    Json args = Json::object();
    if (auto it = message.find("args"); it != message.end() && !it->is_null())
        args = std::move(*it);
    if (!args.is_object()) {
        std::move(answer).reject(fmt::format("the arguments of command {} must be a JSON object", command));
        return;
    }

    // Handled at once on the main thread, so `m_listeners` needs no lock.
    if (command == kListenCommand || command == kUnlistenCommand) {
        handle_listen(command, args, std::move(answer));
        return;
    }
    m_submit(Invocation { .window_label = m_label, .command = std::move(command), .args = std::move(args), .reply = std::move(answer) });
}

void WebKitPageBridge::handle_listen(std::string_view command, nlohmann::json const& args, Reply reply)
{
    auto event = args.find("event");
    auto id = args.find("id");
    if (event == args.end() || !event->is_string() || event->get_ref<std::string const&>().empty()) {
        std::move(reply).reject(fmt::format("command {} needs the string argument `event`", command));
        return;
    }
    if (id == args.end() || !id->is_number_integer()) {
        std::move(reply).reject(fmt::format("command {} needs the integer argument `id`", command));
        return;
    }
    // Refers into `args`, which the caller keeps alive for the whole call.
    auto const& name = event->get_ref<std::string const&>();
    auto const handler = id->get<std::int64_t>();
    if (command == kListenCommand) {
        // A set, so registering the same id twice counts once and a single unlisten removes it.
        m_listeners[name].insert(handler);
    } else if (auto it = m_listeners.find(name); it != m_listeners.end()) {
        it->second.erase(handler);
        // With ids 1 and 2 listening, removing 1 leaves {2}; removing 2 drops the entry, and
        // `deliver` then returns false for this event.
        if (it->second.empty())
            m_listeners.erase(it);
    }
    // Both commands answer with the id, even when an unlisten found nothing to remove.
    std::move(reply).resolve(handler);
}

}
