#pragma once
// What the inspector's tabs need of the app beyond the editor model (the sound tab's music
// catalogue and previewer output). Filled by the composition root; empty until those tabs need it.

namespace clipmoor {

struct InspectorServices {};

}  // namespace clipmoor
