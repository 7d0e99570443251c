#pragma once

// Connects the shared prompts to the source screens and the import of the library: the
// no-source reminder's "去查看", the start-up re-import and the collection refresh.
void VZInstallSourceHooks();
