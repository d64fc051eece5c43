// The block structure finder (QVfindBlockStructure, quorv.h): independent
// components of a model's matrix, or a k-way partition of its rows or
// columns, stored in the model's BlockStructure record.
#pragma once

#include "quorv.h"
