#pragma once

#include "commands/listmodel.h"

#include <QString>

// The text of column k + 1 of a row, both counted from 1 as the commands
// count them, as it is saved and copied. Throws a CommandError outside the
// list.
QString SubItem(const ListModelBase& list, int row, int k);
