// NolvexU: started at each log-on; its command line is ignored.
#include "uploader/Uploader.h"

int main() { return UploaderMain(); }
