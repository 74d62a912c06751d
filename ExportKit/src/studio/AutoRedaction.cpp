/*
 * Keeps the document's record of automatic redaction: the kinds of private text to hide, the
 * style, and the regions the last scan found. applyRedactAuto changes the settings, while the scan
 * functions fill in the results. scannedDocument ties them together: it loads the document, scans
 * a copy when needsRedactScan says so, and has only the results merged into the stored document.
 * redactAutoReport then turns the record into JSON for the caller.
 */
#include "ExportKit/studio/AutoRedaction.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>

namespace clipmoor {

void applyRedactAuto(const std::vector<SensitiveKind>& kinds, std::optional<RedactRegion::Style> style,
                     RenderDocument& document) {
    // An empty list switches the feature off and drops the whole record, so an earlier style and
    // earlier findings go with it.
    if (kinds.empty()) {
        document.redactAuto.reset();
        return;
    }
    // Starting from the stored record carries over what this call does not set: the style when
    // none is given, and the earlier findings with their scan version.
    AutoRedact record = document.redactAuto.value_or(AutoRedact{});
    std::vector<SensitiveKind> sorted = kinds;
    // Sorting by name makes the stored list independent of the order given, and puts duplicates
    // side by side, which std::unique needs: {b, a, b} is stored as {a, b}.
    std::ranges::sort(sorted,
                      [](SensitiveKind a, SensitiveKind b) { return json::toString(a) < json::toString(b); });
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    record.kinds = std::move(sorted);
    if (style)
        record.style = style;
    document.redactAuto = std::move(record);
}

bool needsRedactScan(const RenderDocument& document) {
    return document.redactAuto && document.redactAuto->needsScan();
}

void runRedactAutoScan(const LoadedTake& take, RenderDocument& document, const RedactScan& scan) {
    if (!needsRedactScan(document))
        return;
    // The result is held apart first, so a scan that throws leaves the document as it was. An
    // empty result still sets `found`, which keeps "scanned, nothing there" distinct from "not
    // scanned".
    std::vector<AutoRedact::Found> found = scan(take.recording(), take.log);
    document.redactAuto->found = std::move(found);
    document.redactAuto->scanVersion = AutoRedact::currentScanVersion;
}

void storeRedactScan(const AutoRedact& scanned, RenderDocument& stored) {
    if (!stored.redactAuto)
        return;  // switched off meanwhile: nothing to store
    stored.redactAuto->found = scanned.found;
    stored.redactAuto->scanVersion = scanned.scanVersion;
}

RenderDocument scannedDocument(RenderDocuments& documents, const LoadedTake& take, const RedactScan& scan) {
    RenderDocument document = documents.load(take);
    if (needsRedactScan(document)) {
        // The scan works on a copy. Its results are then put into the document that update hands
        // over, so kinds or a style saved while the scan ran are not overwritten.
        RenderDocument scanned = document;
        runRedactAutoScan(take, scanned, scan);
        document = documents.update(
            take, [&](RenderDocument& stored) { storeRedactScan(*scanned.redactAuto, stored); });
    }
    return document;
}

JSONValue redactAutoReport(const std::optional<AutoRedact>& record) {
    if (!record)
        return nullptr;
    const std::string_view style = json::toString(record->style.value_or(RedactRegion::Style::blur));
    JSONValue::Array kinds;
    for (SensitiveKind kind : record->kinds)
        kinds.emplace_back(json::toString(kind));
    JSONValue::Object found;
    JSONValue::Array regions;
    if (record->found) {
        // The counts cover every region the scan returned, but `regions` lists just the kinds now
        // asked for. With two A regions and one B found and only A wanted, `found` shows both
        // kinds and `regions` has two lines.
        std::map<std::string, std::int64_t> counts;
        for (const AutoRedact::Found& region : *record->found) {
            ++counts[std::string(json::toString(region.kind))];
            if (std::ranges::find(record->kinds, region.kind) == record->kinds.end())
                continue;
            regions.emplace_back(fmt::format("{} {} @{:.0f},{:.0f},{:.0f},{:.0f}, {:.1f}-{:.1f} s",
                                             json::toString(region.kind), style, region.rect.x, region.rect.y,
                                             region.rect.width, region.rect.height, region.fromMs / 1000,
                                             region.toMs / 1000));
        }
        for (const auto& [kind, count] : counts)
            found[kind] = count;
    }
    const char* note = regions.empty()
                           ? "No private text of these kinds was found. Names and addresses are not looked "
                             "for: hide them with "
                             "redact."
                           : "Hidden in every output. Look at a storyboard frame inside each window to "
                             "confirm; add redact rects "
                             "for anything else (names, addresses, a value typed before it looks like one).";
    return JSONValue::Object{{"kinds", std::move(kinds)},
                             {"style", style},
                             {"found", std::move(found)},
                             {"regions", std::move(regions)},
                             {"note", note}};
}

}  // namespace clipmoor
