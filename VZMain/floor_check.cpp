// Linked with one floor's whole library and the floors below it: it links only when nothing in
// that floor calls upward.
int main()
{
    return 0;
}
