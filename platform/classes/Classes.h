#pragma once
// The whole class library.
#include "platform/classes/Collections.h"
#include "platform/classes/Component.h"
#include "platform/classes/Lists.h"
#include "platform/classes/Object.h"
#include "platform/classes/Persistent.h"
#include "platform/classes/Streams.h"
#include "platform/classes/Strings.h"
#include "platform/classes/Thread.h"
