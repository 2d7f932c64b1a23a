// The window on Linux: GTK 3 with a WebKitGTK 4.1 web view, built as the window module
// (window_module.h) that the program opens only in window mode. Everything GTK runs on the thread
// that called run_window; other threads reach the window only through WindowControl, which hops onto
// that thread with g_idle_add.

#include "platform/window.h"
#include "platform/window_module.h"
#include "util/json.h"
#include "util/log.h"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <thread>

namespace huntloom::platform {

namespace {

// Logger name for the "window closed" line written after the event loop ends.
constexpr const char* Logger = "huntloom.main";
// Used both for the script message handler and for JsApi::page_script; it must match the detail
// after "::" in the signal name connected in build, or page messages never reach
// on_script_message.
constexpr const char* Channel = "huntloom";

// Runs `fn` once on the GTK thread.
void on_gtk_thread(std::function<void()> fn)
{
    // The function is moved to the heap so it outlives this call; the idle callback takes it over
    // through unique_ptr, frees it after one run, and G_SOURCE_REMOVE keeps it from firing again.
    auto* task = new std::function<void()>(std::move(fn));
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(data));
            (*owned)();
            return G_SOURCE_REMOVE;
        },
        task);
}

// Blocks in gtk_native_dialog_run until the user answers. At most one path is returned, since only
// gtk_file_chooser_get_filename is read. cancelled is true whenever no path came back, including
// an accepted choice with no local filename. The error case is only a dialog that could not be
// created.
tl::expected<DialogChoice, std::string> run_file_dialog(
    GtkWindow* parent,
    GtkFileChooserAction action,
    const char* title,
    const char* accept,
    std::string_view suggested_name,
    const std::vector<FileFilter>& filters)
{
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
    if (dialog == nullptr) {
        return tl::unexpected(std::string("the file dialog could not be created"));
    }
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // Overwrite confirmation and the suggested name apply only to save dialogs; open dialogs
    // ignore suggested_name.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_current_name(chooser, std::string(suggested_name).c_str());
    }
    // Each FileFilter becomes one GTK filter with its label and a single glob pattern.
    for (const auto& filter : filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.label.c_str());
        gtk_file_filter_add_pattern(gtk_filter, filter.pattern.c_str());
        gtk_file_chooser_add_filter(chooser, gtk_filter); // takes ownership
    }
    DialogChoice choice;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(chooser)) {
            choice.paths.emplace_back(file);
            g_free(file);
        }
    }
    choice.cancelled = choice.paths.empty();
    // Released only after the filename has been read, since chooser is the same object as dialog.
    g_object_unref(dialog);
    return choice;
}

// Implements WindowControl. load_url, destroy and focus may be called from any thread and only
// queue work onto the GTK thread; each queued task checks closed_ and the widget pointer, so a
// task that arrives after the window is gone does nothing.
class GtkWindowHost final : public WindowControl
{
public:
    explicit GtkWindowHost(WindowOptions options)
        : options_(std::move(options))
    {}

    // url is captured by value because the caller's string may no longer exist when the idle task
    // runs.
    void load_url(const std::string& url) override
    {
        on_gtk_thread([this, url] {
            if (!closed_.load() && view_ != nullptr) {
                webkit_web_view_load_uri(view_, url.c_str());
            }
        });
    }

    // Destroying the window fires on_destroy, which clears the pointers and quits the loop,
    // letting run return.
    void destroy() override
    {
        on_gtk_thread([this] {
            if (!closed_.load() && window_ != nullptr) {
                gtk_widget_destroy(GTK_WIDGET(window_));
            }
        });
    }

    // Deiconifying first restores a minimised window before gtk_window_present raises it.
    void focus() override
    {
        on_gtk_thread([this] {
            if (!closed_.load() && window_ != nullptr) {
                gtk_window_deiconify(window_);
                gtk_window_present(window_);
            }
        });
    }

    // The order matters. build creates the widgets before anything can use them, and the focus
    // callback is registered so other code can raise the window. on_ready is queued as an idle
    // task, so it starts only once gtk_main is running, and then runs on its own thread. After the
    // loop ends, the focus registration is cleared with an empty function so it no longer refers
    // to this host.
    void run()
    {
        build();
        if (options_.register_focus) {
            options_.register_focus([this] { focus(); });
        }
        if (options_.on_ready) {
            on_gtk_thread([this] {
                // The GUI-ready action waits for the server; it must not hold up the event loop.
                ready_ = std::jthread([this] { options_.on_ready(*this); });
            });
        }
        gtk_main();
        // From here on, any task still queued by another thread is refused.
        closed_.store(true);
        if (options_.register_focus) {
            options_.register_focus({});
        }
        // ready_ is not joined here: the process ends with the window, and a start-up wait still
        // running is abandoned with it (the host is never destroyed).
    }

private:
    // The minimum size hints use the same WindowMinWidth and WindowMinHeight that the geometry
    // code checks, so the user cannot shrink the window below a size that would be saved.
    void build()
    {
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window_, options_.title.c_str());
        gtk_window_set_default_size(window_, options_.geometry.width, options_.geometry.height);
        GdkGeometry hints{};
        hints.min_width = WindowMinWidth;
        hints.min_height = WindowMinHeight;
        gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_resizable(window_, TRUE);
        if (options_.geometry.x && options_.geometry.y) {
            gtk_window_move(window_, *options_.geometry.x, *options_.geometry.y);
        }

        // The services are copied from the options, and the dialog hooks are replaced with GTK
        // choosers parented to this window; window_ is read when a dialog opens, not now.
        BridgeServices services = options_.bridge;
        services.save_dialog = [this](std::string_view name, const std::vector<FileFilter>& filters) {
            return run_file_dialog(window_, GTK_FILE_CHOOSER_ACTION_SAVE, "Save export", "_Save", name, filters);
        };
        services.open_dialog = [this](const std::vector<FileFilter>& filters) {
            return run_file_dialog(window_, GTK_FILE_CHOOSER_ACTION_OPEN, "Choose a backup", "_Open", "", filters);
        };
        bridge_ = std::make_unique<JsApi>(std::move(services));

        // The handler is registered with a reply on Channel. The page script is injected into the
        // top frame at document start, so the bridge exists before the page's own scripts run.
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        webkit_user_content_manager_register_script_message_handler_with_reply(content, Channel, nullptr);
        g_signal_connect(content, "script-message-with-reply-received::huntloom", G_CALLBACK(on_script_message), this);
        const std::string script = JsApi::page_script(Channel);
        WebKitUserScript* user_script = webkit_user_script_new(
            script.c_str(),
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            nullptr,
            nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);

        // The view keeps the content manager, so the local reference is dropped right after.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
        g_object_unref(content);
        GdkRGBA background;
        gdk_rgba_parse(&background, std::string(WindowBackground).c_str());
        webkit_web_view_set_background_color(view_, &background);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

        // configure-event fires on every move and resize, so geometry is reported continuously;
        // delete-event reports it once more before the window closes.
        g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
        g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

        // The splash page is loaded with no base URI, and own_page accepts an empty URI and
        // "about:blank", so the splash page may use the bridge too.
        webkit_web_view_load_html(view_, options_.splash_html.c_str(), nullptr);
        gtk_widget_show_all(GTK_WIDGET(window_));
    }

    // The values go to on_geometry unchecked. Before the window is realised gdk is null, so the
    // minimised check is skipped and the size is still reported.
    void save_geometry()
    {
        if (!options_.on_geometry || window_ == nullptr) {
            return;
        }
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
        if (gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0) {
            return; // a minimised window reports nothing worth keeping
        }
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        gtk_window_get_size(window_, &width, &height);
        gtk_window_get_position(window_, &x, &y);
        options_.on_geometry(width, height, x, y);
    }

    // Pages of our own server (and the splash page) may use the bridge; nothing else.
    [[nodiscard]] bool own_page() const
    {
        const char* uri = webkit_web_view_get_uri(view_);
        std::string_view current = uri != nullptr ? uri : "";
        return current.empty() || current == "about:blank" ||
               (!options_.base_url.empty() && current.substr(0, options_.base_url.size()) == options_.base_url &&
                (current.size() == options_.base_url.size() || current[options_.base_url.size()] == '/'));
    }

    // The answer starts as {"ok":false,"reason":"failed"}. It becomes "forbidden" for a page
    // outside our own server, and is replaced by the bridge's result only for a string holding a
    // JSON object with a string "method". Anything else, such as unparseable text, keeps "failed".
    static gboolean
    on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
    {
        auto* self = static_cast<GtkWindowHost*>(data);
        nlohmann::ordered_json answer = {{"ok", false}, {"reason", "failed"}};
        if (!self->own_page()) {
            answer["reason"] = "forbidden";
        } else if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            auto request = util::parse_json(text != nullptr ? text : "");
            g_free(text);
            if (request && request->is_object() && (*request)["method"].is_string()) {
                answer = self->bridge_->call((*request)["method"].get<std::string>(), (*request)["args"]);
            }
        }
        // The replace handler substitutes invalid UTF-8 instead of letting dump throw out of a
        // GLib callback.
        std::string body = answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), body.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
        // Every message gets exactly one reply; TRUE marks it as handled.
        return TRUE;
    }

    // Links that leave our own server open in the default browser, never inside the window.
    static gboolean
    on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        auto* self = static_cast<GtkWindowHost*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri != nullptr ? uri : "";
        const std::string& base = self->options_.base_url;
        bool own = target == "about:blank" || target.substr(0, 5) == "data:" ||
                   (!base.empty() && target.substr(0, base.size()) == base &&
                    (target.size() == base.size() || target[base.size()] == '/'));
        if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        if (!own) {
            (void)self->bridge_->open_external(target);
        }
        return TRUE;
    }

    // FALSE lets GTK continue its default handling of the event.
    static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<GtkWindowHost*>(data)->save_geometry();
        return FALSE;
    }

    // FALSE lets the close go ahead, which destroys the window and reaches on_destroy.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<GtkWindowHost*>(data)->save_geometry();
        return FALSE;
    }

    // Clearing the pointers makes queued tasks and save_geometry skip the dead widgets;
    // gtk_main_quit lets run continue past gtk_main.
    static void on_destroy(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<GtkWindowHost*>(data);
        self->closed_.store(true);
        self->window_ = nullptr;
        self->view_ = nullptr;
        gtk_main_quit();
    }

    WindowOptions options_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    // Created in build and used by the dialog hooks, script messages and external links.
    std::unique_ptr<JsApi> bridge_;
    // Set by on_destroy and again when the loop ends.
    std::atomic<bool> closed_{false};
    std::jthread ready_;
};

} // namespace

} // namespace huntloom::platform

// The module's entry points (window_module.h).
using huntloom::platform::WindowOptions;
using huntloom::platform::WindowOutcome;

// The loader compares this with its own WindowModuleVersion before calling the other entry points.
extern "C" __attribute__((visibility("default"))) int huntloom_window_version()
{
    return huntloom::platform::WindowModuleVersion;
}

// The debug level leaves all filtering to the process's sink. gtk_init_check runs with no
// arguments and reports false instead of exiting when no display can be opened.
extern "C" __attribute__((visibility("default"))) bool huntloom_window_init(const huntloom::log::Sink* sink)
{
    if (sink != nullptr) {
        huntloom::log::set_sink(*sink);
        huntloom::log::set_level(huntloom::log::Level::debug); // the process's sink decides
    }
    return gtk_init_check(nullptr, nullptr) == TRUE;
}

// The caller's options are moved out; the outcome is always closed once the loop ends.
extern "C" __attribute__((visibility("default"))) WindowOutcome huntloom_window_run(WindowOptions* options)
{
    // The host outlives the loop on purpose: an abandoned GUI-ready thread may still hold it while
    // the process ends.
    auto* host = new huntloom::platform::GtkWindowHost(std::move(*options));
    host->run();
    huntloom::log::info(huntloom::platform::Logger, "window closed");
    return WindowOutcome::closed;
}
