// The online library.
#pragma once
