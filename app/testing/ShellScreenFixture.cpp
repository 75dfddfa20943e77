#include "app/testing/ShellScreenFixture.h"
