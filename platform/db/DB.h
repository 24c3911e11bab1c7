#pragma once
// The whole dataset framework.
#include "platform/db/DBConsts.h"
#include "platform/db/DBTypes.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/Fields.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/Params.h"
