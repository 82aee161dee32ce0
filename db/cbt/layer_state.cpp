/*
 * Defines both global error codes, which start out as zero.
 */
#include "db/cbt/layer_state.h"

#include "db/cbt/cbt.h"

int cbterrno = 0;
int poolerrno = 0;
