/*
 * Defines the changeable item width; a new value reaches controls constructed afterwards.
 */
#include "UI/Controls/Choice/DefaultItemWidth.h"

int DefaultItemWidth = 240;
