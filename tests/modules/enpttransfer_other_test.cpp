#include "tests/modules/enpttransfer_fake.h"
