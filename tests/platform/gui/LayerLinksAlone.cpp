// Links one layer of the window layer whole, with only the layers below it:
// the link fails when any of its files calls into a layer above.
int main() {
    return 0;
}
