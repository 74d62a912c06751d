/*
 * Turns failures into one structured record and writes that record as JSON for the agent. An
 * exception enters through ToolError::from, or through fromCurrentException inside a handler, and
 * gets a code and a hint by its type and error number. ToolError::json then looks the code up in
 * an ErrorCatalog and fills in advice the error does not carry itself. There are two JSON forms
 * that must not be mixed: the Coder functions encode and decode the plain fields, while the json
 * methods write a one-way form with snake_case keys.
 */
#include "DemoCore/errors/ToolError.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "DemoCore/errors/DiagnosticText.h"
#include "DemoCore/errors/ErrorCatalog.h"
#include "DemoCore/json/JSONCoding.h"
#include "DemoCore/process/ShellQuote.h"
#include "DemoCore/text/Excerpt.h"

namespace clipmoor {

namespace json {
template <>
struct EnumStrings<FixStep::Action> {
    // The size is written out, so a new action needs both a row and a higher number. With too many
    // rows the array does not compile; with too few, the rest is silently filled with pairs whose
    // text is empty.
    static constexpr std::array<std::pair<FixStep::Action, std::string_view>, 7> values{{
        {FixStep::Action::shell, "shell"},
        {FixStep::Action::tool, "tool"},
        {FixStep::Action::editProject, "edit_project"},
        {FixStep::Action::askUser, "ask_user"},
        {FixStep::Action::openURL, "open_url"},
        {FixStep::Action::wait, "wait"},
        {FixStep::Action::info, "info"},
    }};
};
}  // namespace json

namespace {

// The coded form of both records: the field names as keys.
auto fixStepFields() {
    // Encoding and decoding share this tuple, so both directions keep the same keys. The key is
    // needsPassword here but needs_password in FixStep::json.
    return std::tuple{json::field("action", &FixStep::action),
                      json::field("text", &FixStep::text),
                      json::field("command", &FixStep::command),
                      json::field("tool", &FixStep::tool),
                      json::field("arguments", &FixStep::arguments),
                      json::field("url", &FixStep::url),
                      json::field("needsPassword", &FixStep::needsPassword)};
}

// operator== has its own list of the same ten fields. A field added to ToolError has to go into
// both, or it is lost in coding or ignored in comparisons.
auto toolErrorFields() {
    return std::tuple{json::field("code", &ToolError::code),
                      json::field("hint", &ToolError::hint),
                      json::field("details", &ToolError::details),
                      json::field("cause", &ToolError::cause),
                      json::field("fix", &ToolError::fix),
                      json::field("retryable", &ToolError::retryable),
                      json::field("retryAfterMs", &ToolError::retryAfterMs),
                      json::field("needsUser", &ToolError::needsUser),
                      json::field("tellUser", &ToolError::tellUser),
                      json::field("docs", &ToolError::docs)};
}

}  // namespace

JSONValue json::Coder<FixStep>::encode(const FixStep& step) {
    return encodeFields(step, fixStepFields());
}

FixStep json::Coder<FixStep>::decode(const JSONValue& value, const CodingPath& path) {
    return decodeFields<FixStep>(value, path, fixStepFields());
}

JSONValue json::Coder<ToolError>::encode(const ToolError& error) {
    return encodeFields(error, toolErrorFields());
}

ToolError json::Coder<ToolError>::decode(const JSONValue& value, const CodingPath& path) {
    return decodeFields<ToolError>(value, path, toolErrorFields());
}

// MARK: FixStep

FixStep FixStep::shell(std::string text, std::string command, bool needsPassword) {
    FixStep step{Action::shell, std::move(text)};
    step.command = std::move(command);
    // Stays unset rather than false when no password is needed; FixStep::json leaves the key out
    // in both cases.
    if (needsPassword)
        step.needsPassword = true;
    return step;
}

FixStep FixStep::toolCall(std::string text, std::string tool, std::optional<JSONValue> arguments) {
    FixStep step{Action::tool, std::move(text)};
    step.tool = std::move(tool);
    step.arguments = std::move(arguments);
    return step;
}

FixStep FixStep::editProject(std::string text) {
    return FixStep{Action::editProject, std::move(text)};
}
FixStep FixStep::askUser(std::string text) {
    return FixStep{Action::askUser, std::move(text)};
}
FixStep FixStep::wait(std::string text) {
    return FixStep{Action::wait, std::move(text)};
}
FixStep FixStep::info(std::string text) {
    return FixStep{Action::info, std::move(text)};
}

FixStep FixStep::openURL(std::string text, std::string url) {
    FixStep step{Action::openURL, std::move(text)};
    // Has to come before the move below, or the command would be built from a moved-from string.
    step.command = "open \"" + url + "\"";
    step.url = std::move(url);
    return step;
}

JSONValue FixStep::json() const {
    JSONValue::Object object{{"action", JSONValue(json::toString(action))}, {"text", JSONValue(text)}};
    if (command)
        object.emplace("command", JSONValue(*command));
    if (tool)
        object.emplace("tool", JSONValue(*tool));
    if (arguments)
        object.emplace("arguments", *arguments);
    if (url)
        object.emplace("url", JSONValue(*url));
    if (needsPassword.value_or(false))
        object.emplace("needs_password", JSONValue(true));
    return JSONValue(std::move(object));
}

// MARK: ToolError

ToolError::ToolError(Code code, std::string hint, std::optional<JSONValue> details)
    : code(std::move(code)), hint(std::move(hint)), details(std::move(details)) {}

// An advice field left unset stays unset in the error, and json then takes that value from the
// catalogue row. docs is not part of this transfer, so json uses catalog.docsURL for it.
ToolError::ToolError(Code code, std::string hint, Advice advice)
    : code(std::move(code)),
      hint(std::move(hint)),
      details(std::move(advice.details)),
      cause(std::move(advice.cause)),
      fix(std::move(advice.fix)),
      retryable(advice.retryable),
      retryAfterMs(advice.retryAfterMs),
      needsUser(advice.needsUser),
      tellUser(std::move(advice.tellUser)) {}

namespace {

// Reading or writing refused by the permissions. The catalogue's steps are about reading a project's
// folder; a folder written to (an out_dir) needs write access too.
ToolError accessDenied(const std::string& fullPath, const std::string& shownPath, JSONValue details) {
    std::vector<FixStep> fix;
    // The command must name the real path, not the excerpt shown in the texts. It is offered only
    // if the path is no longer than defaultExcerptBytes and ShellQuote::word can quote it;
    // otherwise the steps begin with the request to the user.
    if (fullPath.size() <= defaultExcerptBytes) {
        if (auto word = ShellQuote::word(fullPath))
            fix.push_back(FixStep::shell("See who owns it and what it allows.", "ls -ld " + *word));
    }
    fix.push_back(
        FixStep::askUser("Ask the user to give their account access to it (chmod u+rwx on the folder, "
                         "or ask its owner), then tell you."));
    fix.push_back(FixStep::info("Or call again with a folder this user owns."));
    return ToolError("folder_access_denied",
                     "This user is not allowed to use " + shownPath +
                         ": its permissions, or those of a folder above it, leave out access.",
                     ToolError::Advice{
                         .fix = std::move(fix),
                         .retryable = true,
                         .needsUser = true,
                         .tellUser = "Clipmoor is not allowed to use " + shownPath +
                                     ": your account has no access to it. Please give it access (for example "
                                     "chmod u+rwx on the folder) or tell me a folder you own to use instead.",
                         .details = std::move(details)});
}

// A file the call could not use, said in plain words by its error number (the library's own text is
// "filesystem error: cannot open: …" and follows the user's language): the path and what to do.
// Nothing when the error is no fault of the path (those stay the app's "internal").
std::optional<ToolError> fileError(const std::filesystem::filesystem_error& error) {
    // Without a path there is nothing to name in a hint, so from() reports the error as internal.
    if (error.path1().empty())
        return std::nullopt;
    const std::string path = excerpt(error.path1().string());
    JSONValue details = JSONValue::object({{"path", JSONValue(path)}});
    const std::error_code code = error.code();
    if (code == std::errc::no_such_file_or_directory)
        return ToolError("not_found",
                         path + " does not exist (it was removed, or a folder above it is missing).",
                         std::move(details));
    if (code == std::errc::permission_denied || code == std::errc::operation_not_permitted)
        return accessDenied(error.path1().string(), path, std::move(details));
    // These cases share codes::badRequest because naming another path repairs them. An error
    // number not listed returns nothing and also ends as internal.
    std::string hint;
    if (code == std::errc::read_only_file_system)
        hint = path + " is on a read-only file system: name a folder that can be written.";
    else if (code == std::errc::not_a_directory)
        hint = path + " cannot be used: a part of it is a file, not a folder.";
    else if (code == std::errc::is_a_directory)
        hint = path + " is a folder, not a file.";
    else if (code == std::errc::filename_too_long)
        hint = path + " is longer than a path can be here.";
    else
        return std::nullopt;
    return ToolError(std::string(codes::badRequest), std::move(hint), std::move(details));
}

// The library's text without its "filesystem error: " prefix, which tells the agent nothing.
std::string withoutLibraryPrefix(std::string text) {
    constexpr std::string_view prefix = "filesystem error: ";
    if (text.starts_with(prefix))
        text.erase(0, prefix.size());
    return text;
}

}  // namespace

// The checks run from the most specific type to the most general. filesystem_error derives from
// system_error, so testing it later would lose its paths. A ToolError comes back unchanged, with
// its code and advice intact.
ToolError ToolError::from(const std::exception& error) {
    if (const auto* toolError = dynamic_cast<const ToolError*>(&error))
        return *toolError;
    if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) {
        // Tested before fileError, which has no case for a full device and would let it end as
        // internal.
        if (files->code() == std::errc::no_space_on_device)
            return DiagnosticText::diskFullError(files->what());
        if (std::optional<ToolError> plain = fileError(*files))
            return std::move(*plain);
        return ToolError(std::string(codes::internal), withoutLibraryPrefix(files->what()));
    }
    std::string text = error.what();
    // The system's own report of a full device, whichever layer raised it (files, media writes):
    // judged by its error number, since its text follows the user's language.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        if (system->code() == std::errc::no_space_on_device)
            return DiagnosticText::diskFullError(text);
        return ToolError(std::string(codes::internal), text);
    }
    // Other errors carry only text (an outside program's message, in English).
    if (DiagnosticText::isDiskFull(text))
        return DiagnosticText::diskFullError(text);
    return ToolError(std::string(codes::internal), text);
}

// Call it only while an exception is being handled: the bare throw rethrows that exception, and
// without one it ends the program through std::terminate.
ToolError ToolError::fromCurrentException() {
    try {
        throw;
    } catch (const std::exception& error) {
        return from(error);
    } catch (...) {
        return ToolError(std::string(codes::internal), "unknown error");
    }
}

bool operator==(const ToolError& a, const ToolError& b) {
    auto fields = [](const ToolError& e) {
        return std::tie(e.code, e.hint, e.details, e.cause, e.fix, e.retryable, e.retryAfterMs, e.needsUser,
                        e.tellUser, e.docs);
    };
    return fields(a) == fields(b);
}

ToolError ToolError::withHint(std::string newHint) const {
    ToolError copy = *this;
    copy.hint = std::move(newHint);
    return copy;
}

// Building the text can throw, which noexcept would turn into std::terminate, hence the fixed text
// in the catch. whatText_ keeps the string so that the returned pointer outlives the call; the
// next what() on the same object replaces it.
const char* ToolError::what() const noexcept {
    try {
        whatText_ = description();
        return whatText_.c_str();
    } catch (...) {
        return "tool error";
    }
}

JSONValue ToolError::json() const {
    return json(ErrorCatalog::builtIn());
}

// Merges the error with its catalogue row: the error's own value wins, then the row's, then a
// default. An app_unreachable error with retryAfterMs 500 sends 500 instead of the row's 3000 but
// keeps the row's steps. A code without a row gets no category, and retryable and needs_user are
// false unless the error sets them.
JSONValue ToolError::json(const ErrorCatalog& catalog) const {
    const ErrorCatalog::Entry* entry = catalog.entry(code);
    JSONValue::Object object{
        {"error", JSONValue(code)},
        {"code", JSONValue(code)},
        {"message", JSONValue(hint)},
        {"hint", JSONValue(hint)},
    };
    // Tests whether the error set a value, not what it is, so an explicit false beats a true in
    // the row.
    bool retry = retryable ? *retryable : (entry ? entry->retryable : false);
    bool userMustAct = needsUser ? *needsUser : (entry ? entry->needsUser : false);
    object.emplace("retryable", JSONValue(retry));
    object.emplace("needs_user", JSONValue(userMustAct));
    if (entry)
        object.emplace("category", JSONValue(ErrorCatalog::id(entry->category)));
    if (cause) {
        object.emplace("cause", JSONValue(*cause));
    } else if (entry && entry->cause) {
        object.emplace("cause", JSONValue(*entry->cause));
    }
    // A list that is set but empty still replaces the row's steps, and then no fix key is written.
    const std::vector<FixStep>* steps = fix ? &*fix : (entry ? &entry->fix : nullptr);
    if (steps && !steps->empty()) {
        JSONValue::Array array;
        for (const auto& step : *steps)
            array.push_back(step.json());
        object.emplace("fix", JSONValue(std::move(array)));
    }
    if (retryAfterMs) {
        object.emplace("retry_after_ms", JSONValue(*retryAfterMs));
    } else if (entry && entry->retryAfterMs) {
        object.emplace("retry_after_ms", JSONValue(*entry->retryAfterMs));
    }
    // A tellUser text is dropped when needs_user comes out false, even if the error carries one.
    if (userMustAct) {
        if (tellUser) {
            object.emplace("tell_user", JSONValue(*tellUser));
        } else if (entry && entry->tellUser) {
            object.emplace("tell_user", JSONValue(*entry->tellUser));
        }
    }
    object.emplace("docs", JSONValue(docs ? *docs : catalog.docsURL(code)));
    if (details)
        object.emplace("details", *details);
    return JSONValue(std::move(object));
}

}  // namespace clipmoor
