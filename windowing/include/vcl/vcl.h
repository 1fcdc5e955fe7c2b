// Everything a form unit or program entry uses.
#pragma once

#include "vcl/classes.h"
#include "vcl/controls.h"
#include "vcl/dialogs.h"
#include "vcl/forms.h"
#include "vcl/graphics.h"
#include "vcl/stdctrls.h"
#include "vcl/sysutils.h"
