#pragma once
// The services the tool router dispatches to, as the app shell needs them. Subsystems not built
// yet are stand-ins that answer every tool with "not_implemented": not available in this build.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCore/doctor/DoctorCheck.h"
#include "DemoCore/doctor/EnvironmentChecks.h"
#include "DemoCore/errors/ToolError.h"
#include "DemoCore/json/JSONValue.h"
#include "FlowEngine/Studio.h"
#include "FlowEngine/StudioCaller.h"

namespace clipmoor {

// The filming service. Every member is safe to call from any thread.
class StudioService {
  public:
    virtual ~StudioService() = default;
    // Runs one filming tool; throws ToolError ("unknown_tool" for a name it does not know).
    virtual JSONValue handle(const std::string& tool, const JSONValue& arguments,
                             const std::optional<std::string>& cwd,
                             const std::optional<StudioCaller>& caller) = 0;
    // Refreshes the session owner's last call when the caller is that owner.
    virtual void noteActivity(const std::optional<StudioCaller>& caller) = 0;
    // The environment and target checks of the doctor, in order. Throws ToolError "bad_request"
    // for bad arguments.
    virtual std::vector<DoctorCheck> doctor(const JSONValue& arguments,
                                            const std::optional<std::string>& cwd) = 0;
    // {"session": id or null, "app": name or null, "take": id or null}
    virtual JSONValue status() = 0;
    virtual void shutdown() = 0;
};

// Render, export, storyboard, screenshots of takes and the music listing.
class MediaService {
  public:
    virtual ~MediaService() = default;
    virtual JSONValue handle(const std::string& tool, const JSONValue& arguments) = 0;
    virtual std::int64_t activeExports() = 0;
    virtual std::filesystem::path libraryRoot() = 0;
};

// A tool answered by one object (import_video, send_feedback).
class ToolService {
  public:
    virtual ~ToolService() = default;
    virtual JSONValue run(const JSONValue& arguments, const std::optional<std::string>& cwd) = 0;
};

// "not_implemented": "<tool> is not available in this build of Clipmoor."
ToolError notAvailableError(const std::string& tool);

// The filming tools and the doctor's rows, answered by the studio.
class FilmingStudio final : public StudioService {
  public:
    explicit FilmingStudio(Studio::Dependencies dependencies);
    JSONValue handle(const std::string& tool, const JSONValue& arguments,
                     const std::optional<std::string>& cwd,
                     const std::optional<StudioCaller>& caller) override;
    void noteActivity(const std::optional<StudioCaller>& caller) override;
    std::vector<DoctorCheck> doctor(const JSONValue& arguments,
                                    const std::optional<std::string>& cwd) override;
    JSONValue status() override;
    void shutdown() override;

  private:
    Studio studio_;
};

// The stand-ins of this build.

class UnavailableMedia final : public MediaService {
  public:
    explicit UnavailableMedia(std::filesystem::path libraryRoot) : libraryRoot_(std::move(libraryRoot)) {}
    JSONValue handle(const std::string& tool, const JSONValue&) override;
    std::int64_t activeExports() override { return 0; }
    std::filesystem::path libraryRoot() override { return libraryRoot_; }

  private:
    std::filesystem::path libraryRoot_;
};

class UnavailableTool final : public ToolService {
  public:
    explicit UnavailableTool(std::string tool) : tool_(std::move(tool)) {}
    JSONValue run(const JSONValue&, const std::optional<std::string>&) override;

  private:
    std::string tool_;
};

}  // namespace clipmoor
