// Windows: folders under %APPDATA%, scheduled runs through schtasks (no console window), a
// notification-area balloon, and addresses opened in the default browser.

#include "platform/detail/native.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/schedule_rules.h"

#include <shellapi.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>

namespace huntloom::platform {

namespace fs = std::filesystem;

namespace {

fs::path home_dir()
{
    // Only USERPROFILE is consulted. Without it the working folder stands in, which matters only
    // when APPDATA is unset too.
    if (auto profile = env_var("USERPROFILE"); profile && !profile->empty()) {
        return fs::path(*profile);
    }
    return fs::current_path();
}

std::wstring widen(std::string_view text)
{
    if (text.empty()) {
        return {};
    }
    // Two passes: the call with a null buffer returns the number of UTF-16 units needed, and the
    // second fills a string of exactly that size. The length is passed explicitly, so no
    // terminator is read or written.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string narrow(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    // Same two-pass sizing as widen, the other way round. It turns the executable's wide path into
    // UTF-8 for the task command.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// A kernel handle closed with its scope.
class Handle
{
public:
    explicit Handle(HANDLE handle = nullptr)
        : handle_(handle)
    {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset()
    {
        // Null and INVALID_HANDLE_VALUE both count as empty, so reset may run twice or after a
        // failed open.
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }
    [[nodiscard]] HANDLE get() const { return handle_; }
    // Gives the raw slot to calls that write a handle into it, such as CreatePipe. A handle
    // already held is not closed first.
    HANDLE* out() { return &handle_; }

private:
    HANDLE handle_;
};

// Captured output beyond 64 KiB is still read but dropped, so the child is drained to the end
// while memory stays bounded.
constexpr std::size_t OutputLimit = 64 * 1024;

// Runs the program without a console window, its output captured; one command line built by the
// Windows quoting rules, never through cmd.exe.
ProcessResult run_hidden(const std::vector<std::string>& arguments)
{
    // The pipe is made inheritable so the child can receive the write end.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end;
    Handle write_end;
    if (!CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) {
        return tl::unexpected(std::string("No pipe for the program's output."));
    }
    // Inheritance is cleared on the read end, so the child gets only the write end.
    SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end.get();
    // Output and error share one pipe, so their texts interleave in result.output in the order
    // they were written.
    startup.hStdError = write_end.get();
    PROCESS_INFORMATION process{};
    std::wstring line = widen(windows_command_line(arguments));
    // bInheritHandles is TRUE so the handles in startup reach the child. CREATE_NO_WINDOW keeps a
    // console program from opening a console. line is passed as a writable buffer because
    // CreateProcessW may change it.
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        return tl::unexpected(
            arguments.front() + " could not be started (error " + std::to_string(GetLastError()) + ").");
    }
    Handle process_handle(process.hProcess);
    Handle thread_handle(process.hThread);
    write_end.reset(); // the child holds its own copy; ours must close for the read to end
    ProcessOutput result;
    char buffer[4096];
    DWORD got = 0;
    // The loop ends when ReadFile fails, which happens once every write end is closed, or when it
    // reports zero bytes.
    while (ReadFile(read_end.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        // room is what is left below OutputLimit. Example: with 65000 bytes kept and a 4096-byte
        // chunk, 536 bytes are appended, and after that room is 0.
        const std::size_t room = OutputLimit - (std::min)(OutputLimit, result.output.size());
        result.output.append(buffer, (std::min)(room, static_cast<std::size_t>(got)));
    }
    // The wait comes after the read. A child blocked on a full pipe would never exit if we waited
    // first.
    WaitForSingleObject(process_handle.get(), INFINITE);
    // If GetExitCodeProcess fails, code keeps the initial 1, so the run does not read as success.
    DWORD code = 1;
    GetExitCodeProcess(process_handle.get(), &code);
    result.exit_code = static_cast<int>(code);
    return result;
}

LRESULT CALLBACK toast_window_proc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    // WM_DESTROY is answered without posting a quit message, because show_balloon runs its own
    // timed loop and never waits for WM_QUIT.
    if (message == WM_DESTROY) {
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

template <std::size_t N> void copy_text(wchar_t (&target)[N], std::string_view text)
{
    const std::wstring wide = widen(text);
    // The copy is cut at N-1 characters instead of failing, so a message longer than the szInfo
    // field is shown shortened.
    wcsncpy_s(target, N, wide.c_str(), _TRUNCATE);
}

// A notification-area balloon kept up for about six seconds, the thread pumping the hidden
// window's messages meanwhile; everything it created is removed whatever happened.
Status show_balloon(std::string_view title, std::string_view message)
{
    constexpr wchar_t ClassName[] = L"HuntloomToast";
    constexpr UINT CallbackMessage = 1044;
    constexpr ULONGLONG ShowMilliseconds = 6000;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = toast_window_proc;
    window_class.hInstance = instance;
    window_class.lpszClassName = ClassName;
    // Registration fails when the class already exists. The window is still tried, and the class
    // is unregistered only when this call registered it.
    const bool registered = RegisterClassW(&window_class) != 0;
    HWND window =
        CreateWindowExW(0, ClassName, L"Huntloom", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    bool shown = false;
    if (window != nullptr) {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof icon;
        icon.hWnd = window;
        icon.uID = 0;
        icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
        icon.uCallbackMessage = CallbackMessage;
        icon.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        copy_text(icon.szTip, "Huntloom");
        // The icon is added first and the balloon then set with NIM_MODIFY. Only the modify result
        // decides shown, and an added icon is deleted again after the wait.
        if (Shell_NotifyIconW(NIM_ADD, &icon)) {
            icon.uFlags = NIF_INFO;
            copy_text(icon.szInfo, message);
            copy_text(icon.szInfoTitle, title);
            icon.dwInfoFlags = NIIF_INFO;
            icon.uTimeout = 200; // the system applies its own display time
            shown = Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
            // show_toast does not return before these six seconds pass once the icon was added.
            const ULONGLONG deadline = GetTickCount64() + ShowMilliseconds;
            while (GetTickCount64() < deadline) {
                MSG pending;
                while (PeekMessageW(&pending, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&pending);
                    DispatchMessageW(&pending);
                }
                Sleep(100);
            }
            Shell_NotifyIconW(NIM_DELETE, &icon);
        }
        DestroyWindow(window);
    }
    if (registered) {
        UnregisterClassW(ClassName, instance);
    }
    if (!shown) {
        return tl::unexpected(std::string("The notification could not be shown."));
    }
    return {};
}

// Only web addresses go to ShellExecute: a path or another scheme would start a program instead of
// the browser.
bool is_web_address(std::string_view address)
{
    auto starts = [&address](std::string_view prefix) {
        if (address.size() < prefix.size()) {
            return false;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            const char c = address[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) {
                return false;
            }
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

class WindowsPlatform final : public Platform
{
public:
    PathResult appdata_dir() const override
    {
        return ensure_dir(windows_appdata_dir(env_var("APPDATA"), home_dir()), /*private_to_user=*/true);
    }

    // The path is built directly, not through appdata_dir, yet it lands in the same tree. The
    // private flag has no effect here, since ensure_dir ignores it on Windows.
    PathResult logs_dir() const override { return ensure_dir(windows_logs_dir(env_var("APPDATA"), home_dir()), true); }

    Status register_schedule(
        std::string_view cadence,
        std::string_view time_of_day,
        std::optional<std::vector<std::string>> weekdays) override
    {
        // schtasks_create_scan can refuse the cadence, and then its error is returned before
        // anything runs.
        auto arguments = schtasks_create_scan(task_command(ScheduledJob::scan), cadence, time_of_day, weekdays);
        if (!arguments) {
            return tl::unexpected(arguments.error());
        }
        return succeeded(run_hidden(*arguments), "schtasks");
    }
    // A task that does not exist makes the deletion fail: that is the wanted state, so it is ignored.
    Status unregister_schedule() override
    {
        (void)run_hidden(schtasks_delete(ScheduledJob::scan));
        return {};
    }
    Status register_healthcheck() override
    {
        return succeeded(run_hidden(schtasks_create_healthcheck(task_command(ScheduledJob::healthcheck))), "schtasks");
    }
    Status unregister_healthcheck() override
    {
        (void)run_hidden(schtasks_delete(ScheduledJob::healthcheck));
        return {};
    }
    Status show_toast(std::string_view title, std::string_view message) override
    {
        try {
            // Exceptions from the balloon code, such as failed allocations while widening texts,
            // become an error result instead of leaving this call.
            return show_balloon(title, message);
        } catch (const std::exception& error) {
            return tl::unexpected(std::string(error.what()));
        }
    }
    Status open_url(std::string_view address) override
    {
        if (!is_web_address(address)) {
            return tl::unexpected(std::string("Only web addresses are opened."));
        }
        const std::wstring wide = widen(address);
        const auto result =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        // ShellExecuteW signals success with a value greater than 32. A value of 32 or less is an
        // error code.
        if (result <= 32) {
            return tl::unexpected(std::string("The browser could not be opened."));
        }
        return {};
    }

protected:
    std::string task_command(ScheduledJob job) const
    {
        // The wide module path is narrowed to UTF-8 for the schtasks rules, which work on
        // std::string. run_hidden widens the finished command line again.
        return schtasks_task_command(narrow(executable_path().wstring()), job);
    }

    fs::path executable_path() const override
    {
        std::wstring buffer(MAX_PATH, L'\0');
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // The string is shrunk to the character count GetModuleFileNameW returns, so no trailing
        // zeros reach the path.
        buffer.resize(length);
        return fs::path(buffer);
    }
};

} // namespace

std::unique_ptr<Platform> detail::make_native_platform()
{
    return std::make_unique<WindowsPlatform>();
}

} // namespace huntloom::platform
