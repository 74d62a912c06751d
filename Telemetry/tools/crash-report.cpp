// clipmoor-crash-report <pid> <tid> <signal> <folder> <program> <version> <sync fd or ->
// Started by a crashing process's signal handler (or its hang watchdog, with signal 0 and "-"):
// waits for the go-ahead on the sync descriptor (the crashing process has allowed it to trace), or
// without one tries to attach for up to 2 s (the watchdog allows it right after the start), attaches,
// walks the stack of the thread <tid> and writes "<program>-<UTC time>.ips" (mode 0600) into the
// folder. Without permission to trace, the report is written with no frames.

#include <elfutils/libdwfl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "DemoCore/documents/AtomicFile.h"
#include "DemoCore/documents/ISO8601.h"
#include "DemoCore/json/JSONValue.h"
#include "DemoCore/time/Clock.h"

namespace {

using clipmoor::JSONValue;

constexpr std::size_t maxFrames = 128;

struct Frame {
    std::string image;
    std::uint64_t offset = 0;
    std::string symbol;
    bool activation = false;
};

struct Walk {
    Dwfl* dwfl = nullptr;
    std::vector<Frame> frames;
};

int onFrame(Dwfl_Frame* state, void* context) {
    auto& walk = *static_cast<Walk*>(context);
    Dwarf_Addr pc = 0;
    bool activation = false;
    if (!dwfl_frame_pc(state, &pc, &activation))
        return DWARF_CB_ABORT;
    // A return address points after the call; the call itself is one byte before.
    const Dwarf_Addr lookup = activation ? pc : pc - 1;
    Frame frame;
    frame.activation = activation;
    frame.image = "?";
    if (Dwfl_Module* module = dwfl_addrmodule(walk.dwfl, lookup)) {
        if (const char* name =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            frame.image = std::filesystem::path(name).filename().string();
        Dwarf_Addr bias = 0;
        dwfl_module_getelf(module, &bias);
        frame.offset = lookup - bias;
        if (const char* symbol = dwfl_module_addrname(module, lookup))
            frame.symbol = symbol;
    }
    walk.frames.push_back(std::move(frame));
    return walk.frames.size() < maxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
}

// The crashed thread's frames from the one the signal interrupted: the handler's own frames and
// the signal trampoline before it are not the crash.
std::vector<Frame> crashFrames(pid_t pid, pid_t tid) {
    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {
        .find_elf = dwfl_linux_proc_find_elf,
        .find_debuginfo = dwfl_standard_find_debuginfo,
        .section_address = nullptr,
        .debuginfo_path = &debuginfoPath,
    };
    Walk walk;
    walk.dwfl = dwfl_begin(&callbacks);
    if (walk.dwfl == nullptr)
        return {};
    if (dwfl_linux_proc_report(walk.dwfl, pid) == 0 && dwfl_report_end(walk.dwfl, nullptr, nullptr) == 0 &&
        dwfl_linux_proc_attach(walk.dwfl, pid, false) == 0)
        dwfl_getthread_frames(walk.dwfl, tid, onFrame, &walk);
    dwfl_end(walk.dwfl);
    std::size_t interrupted = 0;
    for (std::size_t i = 1; i < walk.frames.size(); ++i) {
        if (walk.frames[i].activation)
            interrupted = i;
    }
    return {walk.frames.begin() + static_cast<std::ptrdiff_t>(interrupted), walk.frames.end()};
}

template <class Number>
bool parse(const char* text, Number& value) {
    const char* end = text + std::strlen(text);
    return std::from_chars(text, end, value).ptr == end;
}

std::string fileStamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &parts);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(
            stderr,
            "usage: clipmoor-crash-report <pid> <tid> <signal> <folder> <program> <version> <sync fd>\n");
        return 2;
    }
    pid_t pid = 0, tid = 0;
    int number = 0, sync = -1;
    const bool waitsForSync = std::string_view(argv[7]) != "-";
    if (!parse(argv[1], pid) || !parse(argv[2], tid) || !parse(argv[3], number) ||
        (waitsForSync && !parse(argv[7], sync)))
        return 2;
    const std::filesystem::path folder = argv[4];
    const std::string program = argv[5];
    const std::string version = argv[6];
    std::vector<Frame> frames;
    if (waitsForSync) {
        char go = 0;
        // The crashing process writes once it has allowed this program to trace it.
        [[maybe_unused]] const ssize_t told = ::read(sync, &go, 1);
        ::close(sync);
        frames = crashFrames(pid, tid);
    } else {
        const clipmoor::SystemClock clock;
        for (int attempt = 0; attempt < 40 && frames.empty(); ++attempt) {
            frames = crashFrames(pid, tid);
            if (frames.empty())
                clock.sleep(std::chrono::milliseconds(50));
        }
    }
    std::map<std::string, std::int64_t> imageIndex;
    JSONValue::Array images;
    JSONValue::Array frameList;
    for (const Frame& frame : frames) {
        auto [at, added] = imageIndex.emplace(frame.image, static_cast<std::int64_t>(images.size()));
        if (added) {
            JSONValue::Object image;
            image["name"] = frame.image;
            images.emplace_back(std::move(image));
        }
        JSONValue::Object entry;
        entry["imageIndex"] = at->second;
        entry["imageOffset"] = static_cast<std::int64_t>(frame.offset);
        if (!frame.symbol.empty())
            entry["symbol"] = frame.symbol;
        frameList.emplace_back(std::move(entry));
    }
    const auto now = std::chrono::system_clock::now();
    JSONValue::Object header;
    header["app_name"] = program;
    header["app_version"] = version;
    header["timestamp"] = clipmoor::iso8601Milliseconds(now);
    JSONValue::Object thread;
    thread["triggered"] = true;
    thread["id"] = static_cast<std::int64_t>(tid);
    thread["frames"] = std::move(frameList);
    JSONValue::Array threads;
    threads.emplace_back(std::move(thread));
    JSONValue::Object body;
    body["procName"] = program;
    body["pid"] = static_cast<std::int64_t>(pid);
    body["threads"] = std::move(threads);
    body["usedImages"] = std::move(images);
    if (number > 0) {
        const char* name = sigabbrev_np(number);
        JSONValue::Object exception;
        exception["type"] = "EXC_CRASH";
        exception["signal"] = std::string("SIG") + (name != nullptr ? name : "UNKNOWN");
        body["exception"] = std::move(exception);
        body["signal_number"] = static_cast<std::int64_t>(number);
        JSONValue::Object termination;
        const char* description = sigdescr_np(number);
        termination["indicator"] =
            std::string(description != nullptr ? description : "Signal") + ": " + std::to_string(number);
        body["termination"] = std::move(termination);
    }
    const std::filesystem::path report =
        folder / (program + "-" + fileStamp(now) + "-" + std::to_string(pid) + ".ips");
    try {
        clipmoor::writeFileAtomically(
            report, JSONValue(std::move(header)).encode() + "\n" + JSONValue(std::move(body)).encode() + "\n",
            0600);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "clipmoor-crash-report: %s\n", error.what());
        return 1;
    }
    return 0;
}
