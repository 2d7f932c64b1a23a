// window_available and run_window for the build with a window: the first opens the window module
// (only when a display exists) and the second runs it. See window_module.h.

#include "platform/window_module.h"

#include <dlfcn.h>

#include <mutex>

namespace huntloom::platform {

namespace {

constexpr const char* Logger = "huntloom.main";

std::filesystem::path module_beside_executable()
{
    std::error_code ec;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path(WindowModuleFile) : executable.parent_path() / WindowModuleFile;
}

// The module's lines go to this process's log.
const log::Sink& forward_to_log()
{
    static const log::Sink sink = [](log::Level level, std::string_view logger, std::string_view message) {
        log::write(level, logger, message);
    };
    return sink;
}

struct Loaded
{
    std::once_flag once;
    std::optional<WindowModule> module; // set when the module opened and a window can be made
};

Loaded& loaded()
{
    static Loaded state;
    return state;
}

} // namespace

tl::expected<WindowModule, std::string> open_window_module(const std::filesystem::path& file)
{
    // Never closed: the window's threads may run until the process ends. RTLD_NOW reports a
    // missing library or symbol here rather than in the middle of the event loop.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return tl::unexpected(std::string(why != nullptr ? why : "the window module could not be opened"));
    }
    auto* version = reinterpret_cast<WindowModuleVersionFn*>(::dlsym(handle, WindowModuleVersionSymbol));
    WindowModule module{
        reinterpret_cast<WindowModuleInitFn*>(::dlsym(handle, WindowModuleInitSymbol)),
        reinterpret_cast<WindowModuleRunFn*>(::dlsym(handle, WindowModuleRunSymbol))};
    if (version == nullptr || module.init == nullptr || module.run == nullptr) {
        return tl::unexpected(std::string("the window module lacks its entry points"));
    }
    if (version() != WindowModuleVersion) {
        return tl::unexpected(std::string("the window module belongs to another build"));
    }
    return module;
}

bool window_available()
{
    Loaded& state = loaded();
    std::call_once(state.once, [&state] {
        if (!display_available()) {
            return;
        }
        auto module = open_window_module(module_beside_executable());
        if (!module) {
            log::warning(Logger, "no window: {}", module.error());
            return;
        }
        if (module->init(&forward_to_log())) {
            state.module = *module;
        }
    });
    return state.module.has_value();
}

WindowOutcome run_window(WindowOptions options)
{
    if (!window_available()) {
        return WindowOutcome::unavailable;
    }
    return loaded().module->run(&options);
}

} // namespace huntloom::platform
