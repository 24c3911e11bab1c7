#pragma once
// The whole design-time interface.
#include "platform/designide/ComponentEditors.h"
#include "platform/designide/Designer.h"
#include "platform/designide/Packages.h"
#include "platform/designide/PropertyEditors.h"
#include "platform/designide/Registration.h"
