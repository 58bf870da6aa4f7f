#!/usr/bin/perl
# Walks the first order of an NTX file with an independent reader and prints
# one line per entry: the record number, a tab, the key as the reader reads
# it. Usage: ntx_walk.pl <file.ntx> <C|N|D>
use strict;
use warnings;
use XBase::Index;

my ($ntx, $type) = @ARGV;
my $index = XBase::Index->new($ntx, type => $type) or die "cannot open $ntx: " . XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $recno) = $index->fetch) {
    print "$recno\t$key\n";
}
