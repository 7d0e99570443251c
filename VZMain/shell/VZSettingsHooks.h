#pragma once

// Fills the screens the import menu opens on higher floors (the local-network upload).
void VZInstallSettingsHooks();
