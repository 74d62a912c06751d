#pragma once
// AXe, the simulator accessibility and input tool the app bundle carries at Contents/Helpers/axe
// (the user default AXePath may point elsewhere): finding it, checking it, and its commands bound
// to one simulator. Every command is one process run through the injected runner.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/errors/ToolError.h"
#include "Identity/UserDefaults.h"
#include "SimDriver/AXNode.h"
#include "SimDriver/SimTools.h"

namespace clipmoor {

// Where the tool comes from: the user defaults (AXePath), the app bundle, and the bundle
// identifier the app runs under (named in fix commands).
struct AXeSource {
    const UserDefaults* defaults = nullptr;
    std::filesystem::path bundle;
    std::string bundleID;
};

class AXe {
  public:
    AXe(std::string executable, std::string udid, SimContext context)
        : executable_(std::move(executable)), udid_(std::move(udid)), context_(std::move(context)) {}

    const std::string& executable() const { return executable_; }
    const std::string& udid() const { return udid_; }
    const SimContext& context() const { return context_; }

    // The override when set (and only if it is an executable file), else the bundle's copy when
    // it is one; none otherwise.
    static std::optional<std::string> resolveExecutable(const UserDefaults& defaults,
                                                        const std::filesystem::path& bundle);
    // The tool bound to a simulator; throws missingError when there is no tool to run.
    static AXe bind(const std::string& udid, const AXeSource& source, SimContext context);
    static ToolError missingError(const UserDefaults& defaults, const std::string& bundleID);
    // The doctor row "axe": runs `--version` (15 s); never throws.
    static DoctorCheck healthCheck(const AXeSource& source, const SimContext& context);
    // The file (links followed) carries the quarantine attribute.
    static bool isQuarantined(const std::string& path);
    // CMAXeVersion of the bundle's Info.plist when it is text.
    static std::optional<std::string> helperVersion(const std::filesystem::path& bundle);

    // The top-level nodes of one snapshot, trying `attempts` times 0.5 s apart; "driver" after the
    // last failed attempt.
    std::vector<AXNode> describeUI(int attempts) const;

    // Types the text in one batch run, `paceSeconds` between characters. A line break in the
    // text is "bad_request" before any process runs.
    void type(const std::string& text, double paceSeconds) const;
    static std::vector<std::string> typingScript(const std::string& text, double paceSeconds);
    void runBatch(const std::vector<std::string>& lines, double timeoutSeconds) const;

    static const std::map<std::string, int>& keyCodes();
    // A key of keyCodes; any other name is "bad_request" before any process runs.
    void key(const std::string& name) const;
    // A hardware button held for `duration` seconds (0.2 s when absent).
    void button(const std::string& name, std::optional<double> duration) const;
    std::vector<std::string> buttonArguments(const std::string& name, std::optional<double> duration) const;

  private:
    std::string executable_;
    std::string udid_;
    SimContext context_;
};

}  // namespace clipmoor
