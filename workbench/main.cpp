// Brannock, the decoding workbench: program entry.
#include "Main.h"

using namespace vcl;

int main() {  // no command line is read
  try {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const Exception& E) {
    Application->ShowException(E);
  } catch (...) {
    Application->ShowException(Exception(String()));
  }
  return 0;
}
