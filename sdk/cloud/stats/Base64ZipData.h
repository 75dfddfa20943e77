#pragma once

#include "widgets/util/ZRBase64.h"

// The statistics packer's Base64 (standard and URL-safe alphabets, strict decoding): the one Base64 design of the
// app under the names the cloud SDK calls it by.
using Base64ZipData = ZRBase64;
