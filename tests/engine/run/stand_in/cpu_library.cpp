// A stand-in CPU solver library with the entry points of the real one and no
// arithmetic: built with and without the second-order entries, so that the
// loader's handling of either kind is tested whatever the real library holds.
namespace {
int NoSteps(float*, float*, float*, float*, float*, float*, float, float, int, int) { return 0; }
}  // namespace

extern "C" int ST3(float* a, float* b, float* c, float* d, float* e, float* f, float dt, float g, int n, int gr) {
  return NoSteps(a, b, c, d, e, f, dt, g, n, gr);
}
extern "C" int HT3(float* a, float* b, float* c, float* d, float* e, float* f, float dt, float g, int n, int gr) {
  return NoSteps(a, b, c, d, e, f, dt, g, n, gr);
}
#ifdef ZPR_STAND_IN_SECOND_ORDER
extern "C" int ST3O2(float* a, float* b, float* c, float* d, float* e, float* f, float dt, float g, int n, int gr) {
  return NoSteps(a, b, c, d, e, f, dt, g, n, gr);
}
extern "C" int HT3O2(float* a, float* b, float* c, float* d, float* e, float* f, float dt, float g, int n, int gr) {
  return NoSteps(a, b, c, d, e, f, dt, g, n, gr);
}
#endif
