#pragma once
// The tag unit: record, readers, genre tables and text forms.

#include "metadata/genres.h"
#include "metadata/id3tag.h"
#include "metadata/id3tagfields.h"
#include "metadata/id3v1.h"
#include "metadata/mpegheader.h"
#include "metadata/readid3tag.h"
#include "metadata/tagcorrections.h"
#include "metadata/textforms.h"
