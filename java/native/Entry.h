#pragma once
#include "game/app/AppDelegate.h"

// The application object the library's load hook made.
AppDelegate* loadedApp();
