#pragma once

// Fills the browse floor's slots with the screens and services of the floors above it (search
// results, scope chooser, cloud copy, download queue). Slots already filled are kept.
void VZInstallBrowseRoutes();
