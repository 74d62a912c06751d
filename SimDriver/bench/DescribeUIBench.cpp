// Reading a describe-ui answer into nodes, beside nlohmann's own parse of the same bytes (the
// anchor), for a wide 5,000-node screen and a 500-deep chain; and turning the wide one into a screen.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "SimDriver/IOSScreenParser.h"

namespace {

// Writes one cell as JSON; children is either empty or a list already joined with commas, since it
// is pasted between the brackets unchanged. The y position repeats every 60 cells, from 100 up to
// 808, so each cell starts within the 874-high screen however large i grows.
std::string node(int i, const std::string& children) {
    return R"({"type": "Cell", "AXLabel": "Row )" + std::to_string(i) + R"(", "AXUniqueId": "row-)" +
           std::to_string(i) +
           R"(", "AXValue": null, "role": "AXCell", "role_description": "cell", "help": null, "custom_actions": [],
           "enabled": true, "subrole": null, "content_required": false, "pid": 4242,
           "frame": {"x": 0, "y": )" +
           std::to_string(100 + (i % 60) * 12) + R"(, "width": 402, "height": 44},
           "children": [)" +
           children + "]}";
}

std::string wideTree() {
    // 999 rows of five nodes each under one application node.
    std::string rows;
    // 999 rows of one cell and four leaves, plus the application, make 4,996 nodes; the benchmarks
    // count them as 5,000.
    for (int i = 0; i < 999; ++i) {
        std::string leaves;
        for (int k = 0; k < 4; ++k) {
            // The comma goes before each leaf but the first, because JSON allows none after the
            // last; the rows below do the same.
            if (k)
                leaves += ",";
            leaves += node(k, "");  // every node has the same shape, so the two trees compare per node
        }
        if (i)
            rows += ",";
        rows += node(i, leaves);
    }
    return R"([{"type": "Application", "AXLabel": "Demo", "frame": {"x": 0, "y": 0, "width": 402, "height": 874}, "children": [)" +
           rows + "]}]";
}

// Builds from the inside out: the button is the innermost node and each pass wraps the text in
// another cell, so 499 passes give 500 levels. That stays under AXNode::maxDepth of 512; a chain
// past that limit would lose its lower nodes and no longer measure the full depth.
std::string deepChain() {
    std::string text =
        R"({"type": "Button", "AXLabel": "bottom", "frame": {"x": 1, "y": 1, "width": 10, "height": 10}})";
    for (int i = 0; i < 499; ++i)
        text = node(i, text);
    return "[" + text + "]";
}

// The text is built on the first call and kept, so the reader and its anchor work on the same
// bytes.
const std::string& wide() {
    static const std::string text = wideTree();
    return text;
}

const std::string& deep() {
    static const std::string text = deepChain();
    return text;
}

void BM_ReadSnapshotWide5000(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::AXNode::readSnapshot(wide()));
    state.SetItemsProcessed(state.iterations() * 5000);
}
void BM_NlohmannParseWide5000_Anchor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(wide()));
    state.SetItemsProcessed(state.iterations() * 5000);
}
void BM_ReadSnapshotChain500(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::AXNode::readSnapshot(deep()));
    state.SetItemsProcessed(state.iterations() * 500);
}
void BM_NlohmannParseChain500_Anchor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(deep()));
    state.SetItemsProcessed(state.iterations() * 500);
}
void BM_ScreenFromWide5000(benchmark::State& state) {
    // The nodes are read once before the timed loop, so this rate covers the screen parser without
    // the JSON reading.
    const auto nodes = *clipmoor::AXNode::readSnapshot(wide());
    for (auto _ : state)
        benchmark::DoNotOptimize(clipmoor::IOSScreenParser::parse(nodes, {402, 874}));
    state.SetItemsProcessed(state.iterations() * 5000);
}

BENCHMARK(BM_ReadSnapshotWide5000);
BENCHMARK(BM_NlohmannParseWide5000_Anchor);
BENCHMARK(BM_ReadSnapshotChain500);
BENCHMARK(BM_NlohmannParseChain500_Anchor);
BENCHMARK(BM_ScreenFromWide5000);

}  // namespace
