#include "TALVORINApplication.h"

START_JUCE_APPLICATION (TALVORINApplication)
