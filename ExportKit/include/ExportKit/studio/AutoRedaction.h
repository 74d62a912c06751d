#pragma once
// Automatic hiding of private text in a take: the request kept in the render document, the one scan
// of the recording whose regions every later output hides, and the report the render result shows.
// The scan covers every kind, so changing the requested kinds or the style never scans again.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "DemoCore/documents/Redaction.h"
#include "DemoCore/documents/RenderDocument.h"
#include "DemoCore/documents/TakeLog.h"
#include "DemoCore/json/JSONValue.h"
#include "ExportKit/studio/LoadedTake.h"
#include "ExportKit/studio/RenderDocuments.h"

namespace clipmoor {

// The private-text scan of a recording (the sensitive-text scanner's); blocking, may throw.
using RedactScan =
    std::function<std::vector<AutoRedact::Found>(const std::filesystem::path& recording, const TakeLog& log)>;

// Applies a parsed `redact_auto` argument: an empty kind list switches hiding off (and drops the saved
// scan); otherwise the kinds are stored without duplicates, sorted by raw value, the style replaced
// only when one is given, and any scan result kept.
void applyRedactAuto(const std::vector<SensitiveKind>& kinds, std::optional<RedactRegion::Style> style,
                     RenderDocument& document);

// True when hiding is on and no scan of the current version is stored.
bool needsRedactScan(const RenderDocument& document);

// Scans the take's recording when `needsRedactScan`, storing the regions found (an empty list too)
// with the current scan version. A failing scan throws and leaves the document as it was.
void runRedactAutoScan(const LoadedTake& take, RenderDocument& document, const RedactScan& scan);

// Stores a scan result into `stored` (the document as read again under the take's lock) only when its
// request is still on, so that nothing else of a concurrent save is overwritten.
void storeRedactScan(const AutoRedact& scanned, RenderDocument& stored);

// The take's document with a pending scan run (outside the take's lock) and its result stored, so
// that a concurrent save keeps its edits.
RenderDocument scannedDocument(RenderDocuments& documents, const LoadedTake& take, const RedactScan& scan);

// The render result's report: null without a request; else kinds, style, found counts per kind,
// the hidden regions as text and a note.
JSONValue redactAutoReport(const std::optional<AutoRedact>& record);

}  // namespace clipmoor
