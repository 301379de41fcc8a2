#include "community/ActionButton.h"
