/*
 * Provides the Windows versions of the system services. Stopping runs through a console control
 * handler that sets a flag under a mutex and wakes every thread in wait_for_stop. The main thread
 * is recognised by the thread id recorded during static initialisation. Names are converted
 * between UTF-8 and UTF-16 for the wide-character APIs.
 */
#include "platform/system.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <condition_variable>
#include <mutex>

namespace huntloom::platform {

namespace {

std::mutex stop_mutex;
std::condition_variable stop_changed; // guarded by stop_mutex
bool stop_requested = false;          // guarded by stop_mutex

DWORD main_thread_id = GetCurrentThreadId(); // set while the program loads, on its first thread

// The system calls this on a thread of its own. Returning TRUE marks the event handled, so later
// handlers in the chain, the default one that ends the process among them, are not called for it.
BOOL WINAPI on_console_event(DWORD)
{
    request_stop();
    return TRUE;
}

// Two passes: the first measures the UTF-16 length, the second fills a string of exactly that
// size. Empty input gives size 0 and an empty string.
std::wstring widen(std::string_view text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

} // namespace

void name_this_thread(std::string_view name)
{
    SetThreadDescription(GetCurrentThread(), widen(name).c_str());
}

bool on_main_thread()
{
    return GetCurrentThreadId() == main_thread_id;
}

std::string this_thread_name()
{
    if (on_main_thread()) {
        return "main";
    }
    PWSTR wide = nullptr;
    std::string name;
    if (SUCCEEDED(GetThreadDescription(GetCurrentThread(), &wide)) && wide != nullptr) {
        // With length -1 the count includes the terminating null, so the string is sized one
        // shorter and the null lands in the string's own terminator slot. A size of 1 or less
        // means an empty description, and an empty name comes back.
        int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (size > 1) {
            name.resize(static_cast<std::size_t>(size - 1));
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, name.data(), size, nullptr, nullptr);
        }
        // GetThreadDescription allocates the buffer, and the caller releases it with LocalFree.
        LocalFree(wide);
    }
    return name;
}

bool stdout_is_terminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

long long process_id()
{
    return static_cast<long long>(GetCurrentProcessId());
}

void block_stop_signals()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_stop()
{
    std::unique_lock lock(stop_mutex);
    // The predicate covers spurious wake-ups and a request made before the wait began: the flag is
    // never cleared, so any later wait returns at once.
    stop_changed.wait(lock, [] { return stop_requested; });
}

void request_stop()
{
    {
        std::lock_guard lock(stop_mutex);
        stop_requested = true;
    }
    stop_changed.notify_all();
}

tl::expected<std::filesystem::path, std::string> make_private_temp_file(std::string_view prefix)
{
    std::error_code ec;
    auto folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return tl::unexpected("no temporary folder: " + ec.message());
    }
    // The user's temporary folder is private to the user on Windows.
    wchar_t name[MAX_PATH];
    // The call uses only the first three prefix characters. Passing 0 as the unique number makes
    // the system choose a free name and create the file, so the name follows the system's pattern
    // rather than "<prefix>XXXXXX".
    if (GetTempFileNameW(folder.c_str(), widen(prefix.substr(0, 3)).c_str(), 0, name) == 0) {
        return tl::unexpected(std::string("could not create a temporary file"));
    }
    return std::filesystem::path(name);
}

SystemDescription describe_system()
{
    SystemDescription description{"Windows", "", "", ""};
    using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    // RtlGetVersion is looked up at run time. Unlike GetVersionEx, it reports the real version
    // whatever compatibility manifest the program carries.
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto get_version = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
        RTL_OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof(info);
        // Zero is the success status. For example major 10, minor 0 and build 22631 give release
        // "10.0" and version "22631".
        if (get_version != nullptr && get_version(&info) == 0) {
            description.release = std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion);
            description.version = std::to_string(info.dwBuildNumber);
        }
    }
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    // Every architecture other than ARM64 is reported as "AMD64".
    description.machine = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? "ARM64" : "AMD64";
    return description;
}

} // namespace huntloom::platform
