#include "crypto/Rijndael.h"
