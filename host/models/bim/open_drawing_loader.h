#pragma once

// Loads the model-review models of each drawing the host opens while the
// module is loaded, as the host loads a drawing's attached drawings: every
// definition of the drawing's model dictionary reads its file's header.
// The loading is no change of the drawing: it is not recorded for undo
// and leaves the drawing's modification count as it was.

class KrDbDatabase;

namespace KrBim {

// Loads the definitions of one drawing.
void LoadModelsOf(KrDbDatabase& drawing);

// The editor reactor that does it on each opened document; added when the
// module loads and removed when it goes.
void StartLoadingOnOpen();
void StopLoadingOnOpen();

}  // namespace KrBim
